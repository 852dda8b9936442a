#pragma once

#include "talvora/registry/registry_key.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvora::registry {

// The timestamp authority used until the user configures another.
inline constexpr std::wstring_view default_tsa_url = L"https://freetsa.org/tsr";
// The catalogue language when the user's locale names none.
inline constexpr std::wstring_view fallback_lang_code = L"sk_SK";
// The language of the C locale: the programs' own English texts, untranslated.
inline constexpr std::wstring_view untranslated_lang_code = L"en_US";

enum class program { sorvane, dormisk };

// The product key, or the key of one program below it.
key product_key(std::shared_ptr<settings_store> store);
key settings_key(std::shared_ptr<settings_store> store, program p);

// The language of the user's locale (LC_ALL, LC_MESSAGES, then LANG) without codeset and
// modifier ("en_US.UTF-8" gives "en_US"), at most 85 characters. The C locale ("C", "POSIX",
// or none of the variables set) asks for untranslated texts and gives "en_US"; a setting
// that names no language ("" after removing ".codeset@modifier") gives nothing.
std::optional<std::wstring> locale_lang_code();

enum class metadata_decision { never, ask, always };

struct window_position {
    std::int32_t x;
    std::int32_t y;
};
struct window_size {
    std::int32_t width;
    std::int32_t height;
};

// The settings both programs share. Each getter reads the store at the moment of use and
// gives the default when the value is missing or invalid; setters never report failure.
class product_settings {
public:
    explicit product_settings(std::shared_ptr<settings_store> store = settings_store::user());

    std::wstring lang_code() const;
    void set_lang_code(std::wstring const& code) const;
    bool use_all_stores() const;
    void set_use_all_stores(bool on) const;
    // Hash of the certificate last picked in the certificate pick dialog.
    std::wstring picked_cert_hash() const;
    void set_picked_cert_hash(std::wstring const& hash) const;

protected:
    std::shared_ptr<settings_store> const& store() const noexcept { return store_; }

private:
    std::shared_ptr<settings_store> store_;
    key product_;
};

// The settings each program keeps under its own key.
class program_settings : public product_settings {
public:
    program_settings(program p, std::shared_ptr<settings_store> store = settings_store::user());

    std::wstring preselected_cert_hash() const;
    void set_preselected_cert_hash(std::wstring const& hash) const;
    void clear_preselected_cert_hash() const;
    std::wstring preselected_auth_cert_hash() const;
    void set_preselected_auth_cert_hash(std::wstring const& hash) const;
    void clear_preselected_auth_cert_hash() const;
    std::wstring tsa_url() const;
    void set_tsa_url(std::wstring const& url) const;
    bool timestamping_enabled() const;
    void set_timestamping_enabled(bool on) const;
    bool do_app_close_query() const;
    void set_do_app_close_query(bool on) const;
    // Empty unless both coordinates are stored (the toolkit then picks).
    std::optional<registry::window_position> window_position() const;
    void set_window_position(registry::window_position position) const;
    std::optional<registry::window_size> window_size() const;
    void set_window_size(registry::window_size size) const;

protected:
    key const& program_key() const noexcept { return program_; }

private:
    key program_;
};

class sorvane_settings : public program_settings {
public:
    explicit sorvane_settings(std::shared_ptr<settings_store> store = settings_store::user());

    // "never", "always", anything else (or nothing) means ask.
    metadata_decision do_sign_metadata() const;
    void set_do_sign_metadata(metadata_decision decision) const;
    bool use_signer_plugins() const;
    void set_use_signer_plugins(bool on) const;
    bool allow_multiple_instances() const;
    void set_allow_multiple_instances(bool on) const;
};

class dormisk_settings : public program_settings {
public:
    explicit dormisk_settings(std::shared_ptr<settings_store> store = settings_store::user());

    std::wstring signing_location() const;
    void set_signing_location(std::wstring const& location) const;
    std::wstring signing_reason() const;
    void set_signing_reason(std::wstring const& reason) const;
    std::wstring signing_contact_info() const;
    void set_signing_contact_info(std::wstring const& contact_info) const;
    // The digest of PDF signatures: "sha256", or anything else (or nothing) for SHA-1.
    bool sha256_signatures() const;
    void set_sha256_signatures(bool on) const;
};

} // namespace talvora::registry

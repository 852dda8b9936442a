/*
 * Maps each setting to a fixed name under the product key Software\halvenor\Talvora or under its
 * program subkey Sorvane or Dormisk. Every getter reads the store when it is called and falls back
 * to a fixed default. Every setter writes with raise_on_failure off, so a failed write is silent.
 * The product_settings, program_settings and program-specific classes stack their keys by
 * inheritance, and each layer builds its key from the store held by product_settings.
 */
#include "talvora/registry/settings.hpp"

#include <array>
#include <cstdlib>
#include <utility>

namespace talvora::registry {
namespace {

// Any status other than found gives the fallback, including a value that is missing or a dword
// where text is expected.
std::wstring text_or(value const& v, std::wstring_view fallback) {
    std::wstring text;
    return read_string(v, text) == read_status::found ? text : std::wstring{fallback};
}

// Any nonzero dword reads as true, so a stored 2 is true. store_flag only ever writes 1 or 0.
bool flag_or(value const& v, bool fallback) {
    std::uint32_t number = 0;
    return read_dword(v, number) == read_status::found ? number != 0 : fallback;
}

void store_text(value const& v, std::wstring const& text) {
    write_string(v, text, false);
}
void store_flag(value const& v, bool on) {
    write_dword(v, on ? 1 : 0, false);
}

// Two numbers that only mean something together, such as a window's x and y.
std::optional<std::pair<std::int32_t, std::int32_t>> number_pair(value const& first,
                                                                 value const& second) {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    // Both halves must be found; if only one is stored, the whole pair is absent.
    if (read_dword(first, a) != read_status::found || read_dword(second, b) != read_status::found) {
        return std::nullopt;
    }
    // The casts reinterpret the bits, so a stored 4294967295 reads as -1. store_number_pair writes
    // -1 back as 4294967295, so negative coordinates round-trip.
    return std::pair{static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)};
}

void store_number_pair(value const& first, value const& second, std::int32_t a, std::int32_t b) {
    write_dword(first, static_cast<std::uint32_t>(a), false);
    write_dword(second, static_cast<std::uint32_t>(b), false);
}

// Both do_sign_metadata and set_do_sign_metadata use this table, so the stored names are exactly
// these three lowercase words.
constexpr std::array<std::pair<metadata_decision, std::wstring_view>, 3> decision_names{{
    {metadata_decision::never, L"never"},
    {metadata_decision::ask, L"ask"},
    {metadata_decision::always, L"always"},
}};

} // namespace

key product_key(std::shared_ptr<settings_store> store) {
    return key{std::move(store), {L"Software", L"halvenor", L"Talvora"}};
}

key settings_key(std::shared_ptr<settings_store> store, program p) {
    // Only sorvane maps to "Sorvane"; every other program value maps to "Dormisk".
    return product_key(std::move(store)).sub_key(p == program::sorvane ? L"Sorvane" : L"Dormisk");
}

std::optional<std::wstring> locale_lang_code() {
    // The longest locale name the programs take, as long as the longest the system knows.
    constexpr std::size_t longest_locale_name = 85;
    // Unset or empty variables are skipped. The first non-empty variable decides the result, even
    // when it names no language.
    for (char const* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        char const* const setting = std::getenv(variable);
        if (setting == nullptr || *setting == '\0') {
            continue;
        }
        std::string_view name{setting};
        // Cuts at the first '.' or '@'; "de_DE@euro" gives "de_DE", and a name with neither is
        // kept whole. Then it keeps at most 85 characters.
        name = name.substr(0, name.find_first_of(".@")).substr(0, longest_locale_name);
        if (name.empty()) {
            // A setting such as ".UTF-8" leaves nothing. The function returns empty here rather
            // than trying the next variable.
            return std::nullopt;
        }
        // The cut happens first, so "C.UTF-8" also counts as the C locale.
        if (name == "C" || name == "POSIX") {
            return std::wstring{untranslated_lang_code};
        }
        // Widens byte by byte without decoding, so each byte becomes one wide character.
        return std::wstring(name.begin(), name.end());
    }
    // With none of the variables set the process runs in the C locale.
    return std::wstring{untranslated_lang_code};
}

product_settings::product_settings(std::shared_ptr<settings_store> store)
    : store_{std::move(store)}, product_{product_key(store_)} {}

std::wstring product_settings::lang_code() const {
    std::wstring code;
    if (read_string({product_, L"LangCode"}, code) == read_status::found) {
        return code;
    }
    // A stored LangCode overrides the locale. fallback_lang_code is used only when the locale
    // setting names no language.
    return locale_lang_code().value_or(std::wstring{fallback_lang_code});
}
void product_settings::set_lang_code(std::wstring const& code) const {
    store_text({product_, L"LangCode"}, code);
}

bool product_settings::use_all_stores() const {
    // The CertPickDialog subkey is rebuilt from product_ on every call; no key object is cached.
    return flag_or({product_.sub_key(L"CertPickDialog"), L"UseAllStores"}, false);
}
void product_settings::set_use_all_stores(bool on) const {
    store_flag({product_.sub_key(L"CertPickDialog"), L"UseAllStores"}, on);
}

std::wstring product_settings::picked_cert_hash() const {
    return text_or({product_.sub_key(L"CertPickDialog").sub_key(L"PreSelectedCert"), L"Hash"}, {});
}
void product_settings::set_picked_cert_hash(std::wstring const& hash) const {
    store_text({product_.sub_key(L"CertPickDialog").sub_key(L"PreSelectedCert"), L"Hash"}, hash);
}

program_settings::program_settings(program p, std::shared_ptr<settings_store> store)
    : product_settings{std::move(store)}, program_{settings_key(this->store(), p)} {}

std::wstring program_settings::preselected_cert_hash() const {
    return text_or({program_, L"PreSelectedCertHash"}, {});
}
void program_settings::set_preselected_cert_hash(std::wstring const& hash) const {
    store_text({program_, L"PreSelectedCertHash"}, hash);
}
void program_settings::clear_preselected_cert_hash() const {
    erase({program_, L"PreSelectedCertHash"});
}

std::wstring program_settings::preselected_auth_cert_hash() const {
    return text_or({program_, L"PreSelectedAuthCertHash"}, {});
}
void program_settings::set_preselected_auth_cert_hash(std::wstring const& hash) const {
    store_text({program_, L"PreSelectedAuthCertHash"}, hash);
}
void program_settings::clear_preselected_auth_cert_hash() const {
    erase({program_, L"PreSelectedAuthCertHash"});
}

std::wstring program_settings::tsa_url() const {
    // An empty stored URL counts as found, so it is returned as empty and not replaced by
    // default_tsa_url.
    return text_or({program_, L"TsaUrl"}, default_tsa_url);
}
void program_settings::set_tsa_url(std::wstring const& url) const {
    store_text({program_, L"TsaUrl"}, url);
}

bool program_settings::timestamping_enabled() const {
    // Timestamping and the close query both default to on, unlike the flags further down, which
    // default to off.
    return flag_or({program_, L"TimestampingEnabled"}, true);
}
void program_settings::set_timestamping_enabled(bool on) const {
    store_flag({program_, L"TimestampingEnabled"}, on);
}

bool program_settings::do_app_close_query() const {
    return flag_or({program_, L"DoAppCloseQuery"}, true);
}
void program_settings::set_do_app_close_query(bool on) const {
    store_flag({program_, L"DoAppCloseQuery"}, on);
}

std::optional<window_position> program_settings::window_position() const {
    auto const xy = number_pair({program_, L"WindowPosX"}, {program_, L"WindowPosY"});
    // Forwards number_pair's all-or-nothing result, so a position is returned only when both
    // WindowPosX and WindowPosY are stored dwords.
    return xy ? std::optional{registry::window_position{xy->first, xy->second}} : std::nullopt;
}
void program_settings::set_window_position(registry::window_position position) const {
    store_number_pair({program_, L"WindowPosX"}, {program_, L"WindowPosY"}, position.x, position.y);
}

std::optional<window_size> program_settings::window_size() const {
    auto const wh = number_pair({program_, L"WindowWidth"}, {program_, L"WindowHeight"});
    return wh ? std::optional{registry::window_size{wh->first, wh->second}} : std::nullopt;
}
void program_settings::set_window_size(registry::window_size size) const {
    store_number_pair({program_, L"WindowWidth"}, {program_, L"WindowHeight"}, size.width,
                      size.height);
}

sorvane_settings::sorvane_settings(std::shared_ptr<settings_store> store)
    : program_settings{program::sorvane, std::move(store)} {}

metadata_decision sorvane_settings::do_sign_metadata() const {
    // The comparison is case-sensitive, so "Always" matches no entry and falls through to ask.
    std::wstring const text = text_or({program_key(), L"DoSignMetaData"}, {});
    for (auto const& [decision, name] : decision_names) {
        if (text == name) {
            return decision;
        }
    }
    return metadata_decision::ask;
}
void sorvane_settings::set_do_sign_metadata(metadata_decision decision) const {
    // Writes only when the decision has a table entry; a decision value outside the table writes
    // nothing.
    for (auto const& [candidate, name] : decision_names) {
        if (candidate == decision) {
            store_text({program_key(), L"DoSignMetaData"}, std::wstring{name});
        }
    }
}

bool sorvane_settings::use_signer_plugins() const {
    return flag_or({program_key(), L"UseSignerPlugins"}, false);
}
void sorvane_settings::set_use_signer_plugins(bool on) const {
    store_flag({program_key(), L"UseSignerPlugins"}, on);
}

bool sorvane_settings::allow_multiple_instances() const {
    return flag_or({program_key(), L"AllowMultipleInstances"}, false);
}
void sorvane_settings::set_allow_multiple_instances(bool on) const {
    store_flag({program_key(), L"AllowMultipleInstances"}, on);
}

dormisk_settings::dormisk_settings(std::shared_ptr<settings_store> store)
    : program_settings{program::dormisk, std::move(store)} {}

std::wstring dormisk_settings::signing_location() const {
    return text_or({program_key(), L"SigningLocation"}, {});
}
void dormisk_settings::set_signing_location(std::wstring const& location) const {
    store_text({program_key(), L"SigningLocation"}, location);
}

std::wstring dormisk_settings::signing_reason() const {
    return text_or({program_key(), L"SigningReason"}, {});
}
void dormisk_settings::set_signing_reason(std::wstring const& reason) const {
    store_text({program_key(), L"SigningReason"}, reason);
}

std::wstring dormisk_settings::signing_contact_info() const {
    return text_or({program_key(), L"SigningContactInfo"}, {});
}
void dormisk_settings::set_signing_contact_info(std::wstring const& contact_info) const {
    store_text({program_key(), L"SigningContactInfo"}, contact_info);
}

bool dormisk_settings::sha256_signatures() const {
    // Only the exact text "sha256" is true. The setter writes "sha1" for false, which reads back
    // as false.
    return text_or({program_key(), L"SignatureDigest"}, {}) == L"sha256";
}
void dormisk_settings::set_sha256_signatures(bool on) const {
    store_text({program_key(), L"SignatureDigest"}, on ? L"sha256" : L"sha1");
}

} // namespace talvora::registry

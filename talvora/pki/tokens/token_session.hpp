#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/tokens/pkcs11_modules.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvora::pki::tokens {

// The text of a fixed-width, blank-padded field of a slot or token description.
std::wstring padded_text(std::span<unsigned char const> field);

// A read-only session with the token in one slot, closed when the object goes. The modules
// stay loaded as long as a session needs them.
class session {
public:
    // Fails with `failure` and the token's reason.
    session(module_set_holder modules, CK_FUNCTION_LIST* module, CK_SLOT_ID slot,
            localisation::catalogue_message const& failure);
    session(session const&) = delete;
    session& operator=(session const&) = delete;
    ~session();

    CK_FUNCTION_LIST& functions() const noexcept { return *module_; }
    CK_SESSION_HANDLE handle() const noexcept { return handle_; }
    CK_SLOT_ID slot() const noexcept { return slot_; }

    // The objects matching every attribute of `match`; none when the search fails.
    std::vector<CK_OBJECT_HANDLE> find(std::span<CK_ATTRIBUTE> match) const;
    // The value of one attribute; empty when the object does not have it or hides it.
    std::optional<std::vector<std::uint8_t>> attribute(CK_OBJECT_HANDLE object,
                                                       CK_ATTRIBUTE_TYPE type) const;
    bool flag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;
    // True once the user has logged in to the token (in any session of this process).
    bool logged_in() const;

private:
    module_set_holder modules_;
    CK_FUNCTION_LIST* module_;
    CK_SLOT_ID slot_;
    CK_SESSION_HANDLE handle_ = CK_INVALID_HANDLE;
};

} // namespace talvora::pki::tokens

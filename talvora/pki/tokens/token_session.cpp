/*
 * Wraps one PKCS#11 session on a slot and the object queries built on it. The constructor opens a
 * serial session without the read-write flag, and the destructor closes it. The held module set
 * keeps the function list usable for the session's life. find, attribute and flag turn the token's
 * search and attribute calls into vectors and optionals instead of raising errors.
 */
#include "talvora/pki/tokens/token_session.hpp"

#include "talvora/pki/tokens/token_failure.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace talvora::pki::tokens {

std::wstring padded_text(std::span<unsigned char const> field) {
    std::string_view text{reinterpret_cast<char const*>(field.data()), field.size()};
    // Trailing blanks and NULs are both stripped, because the explicit length 2 keeps the NUL in
    // the set; e.g. "Card A  " becomes "Card A", and a field of only padding gives empty text.
    auto const end = text.find_last_not_of(" \0", std::string_view::npos, 2);
    return text::utf8_to_wide_lenient(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

session::session(module_set_holder modules, CK_FUNCTION_LIST* module, CK_SLOT_ID slot,
                 localisation::catalogue_message const& failure)
    : modules_{std::move(modules)}, module_{module}, slot_{slot} {
    check_token(module_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle_),
                failure);
}

session::~session() {
    module_->C_CloseSession(handle_);
}

std::vector<CK_OBJECT_HANDLE> session::find(std::span<CK_ATTRIBUTE> match) const {
    std::vector<CK_OBJECT_HANDLE> found;
    if (module_->C_FindObjectsInit(handle_, match.data(), match.size()) != CKR_OK) {
        return found;
    }
    // Handles come 64 at a time until the token returns none or a call fails, keeping what was
    // gathered; C_FindObjectsFinal ends the search in either case.
    std::array<CK_OBJECT_HANDLE, 64> batch{};
    CK_ULONG count = 0;
    while (module_->C_FindObjects(handle_, batch.data(), batch.size(), &count) == CKR_OK &&
           count > 0) {
        found.insert(found.end(), batch.begin(), batch.begin() + static_cast<long>(count));
    }
    module_->C_FindObjectsFinal(handle_);
    return found;
}

std::optional<std::vector<std::uint8_t>> session::attribute(CK_OBJECT_HANDLE object,
                                                            CK_ATTRIBUTE_TYPE type) const {
    // The first call, with a null buffer, asks only for the length; the second fills the buffer,
    // which is then trimmed to the length the token reports.
    CK_ATTRIBUTE query{type, nullptr, 0};
    if (module_->C_GetAttributeValue(handle_, object, &query, 1) != CKR_OK ||
        query.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> value(query.ulValueLen);
    query.pValue = value.data();
    if (module_->C_GetAttributeValue(handle_, object, &query, 1) != CKR_OK) {
        return std::nullopt;
    }
    value.resize(query.ulValueLen);
    return value;
}

bool session::flag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
    auto const value = attribute(object, type);
    // Only a one-octet value other than CK_FALSE counts as true; a missing or hidden attribute
    // reads as false.
    return value && value->size() == sizeof(CK_BBOOL) && value->front() != CK_FALSE;
}

bool session::logged_in() const {
    CK_SESSION_INFO info{};
    // PKCS#11 login state is shared by all of an application's sessions with a token, so a
    // user-functions state here also reflects a login made through another session.
    return module_->C_GetSessionInfo(handle_, &info) == CKR_OK &&
           (info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS);
}

} // namespace talvora::pki::tokens

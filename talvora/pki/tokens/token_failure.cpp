/*
 * Turns a PKCS#11 return value into the error code and sentence this program raises. code_of sorts
 * the answers into groups, each with one system error code. failure_of pairs a mapped code with
 * the system's own text for it; any answer without a mapping gets a generic sentence with the raw
 * value in hex. raise_token_failure throws that pair under the caller's message, and check_token
 * calls it only when the result is not CKR_OK.
 */
#include "talvora/pki/tokens/token_failure.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/utils/utf.hpp"

#include <array>
#include <cstdio>

namespace talvora::pki::tokens {
namespace {

constexpr localisation::catalogue_message unknown_answer{localisation::uncatalogued,
                                                         L"The token refused the operation."};

// Several answers share one code: CKR_PIN_INCORRECT, CKR_PIN_INVALID and CKR_PIN_LEN_RANGE all
// read as a wrong PIN. Any answer not listed, CKR_OK included, falls to nte_fail.
std::uint32_t code_of(CK_RV result) {
    switch (result) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
        return error_code::scard_w_wrong_chv;
    case CKR_PIN_LOCKED:
        return error_code::scard_w_chv_blocked;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
    case CKR_SLOT_ID_INVALID:
        return error_code::scard_e_no_smartcard;
    case CKR_DEVICE_REMOVED:
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_SESSION_CLOSED:
    case CKR_KEY_HANDLE_INVALID:
    case CKR_OBJECT_HANDLE_INVALID:
        return error_code::scard_w_removed_card;
    case CKR_FUNCTION_CANCELED:
        return error_code::cancelled;
    case CKR_HOST_MEMORY:
    case CKR_DEVICE_MEMORY:
        return error_code::not_enough_memory;
    case CKR_KEY_TYPE_INCONSISTENT:
    case CKR_KEY_FUNCTION_NOT_PERMITTED:
    case CKR_MECHANISM_INVALID:
        return error_code::nte_bad_key;
    default:
        return error_code::nte_fail;
    }
}

} // namespace

token_failure failure_of(CK_RV result) {
    auto const code = code_of(result);
    if (code != error_code::nte_fail) {
        return {code, system_error_text(code)};
    }
    // CK_RV is an unsigned long, printed with at least eight hex digits: an answer of 5 gives "
    // (0x00000005)", well inside the 32 characters.
    std::array<char, 32> number{};
    std::snprintf(number.data(), number.size(), " (0x%08lX)", result);
    return {code, localisation::translate(unknown_answer) + utils::utf8_to_wide(number.data())};
}

void raise_token_failure(localisation::catalogue_message const& message, CK_RV result) {
    auto failure = failure_of(result);
    // The caller's message becomes the main text; the token's sentence and code ride along as
    // details.
    throw winapi_error{localisation::translate(message), std::move(failure.details), failure.code};
}

void check_token(CK_RV result, localisation::catalogue_message const& message) {
    if (result != CKR_OK) {
        raise_token_failure(message, result);
    }
}

} // namespace talvora::pki::tokens

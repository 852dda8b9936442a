/*
 * Logs a session in to its token before private-key use. log_in reads the token's information once
 * and refuses a locked PIN at once. It then logs in through the reader's own PIN pad, passing no
 * PIN, or with a PIN taken from the passphrase prompt. A failed login becomes a winapi_error, and
 * a wrong PIN also carries the token's remaining-tries warning, read again after the failure.
 */
#include "talvora/pki/tokens/token_login.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/tokens/token_failure.hpp"
#include "talvora/utils/secret_buffer.hpp"

namespace talvora::pki::tokens {
namespace {

// Unlike the flag lookup after a failed login, a failure to read the token information here raises
// through check_token with `failure`.
CK_TOKEN_INFO token_info(session const& open, localisation::catalogue_message const& failure) {
    CK_TOKEN_INFO info{};
    check_token(open.functions().C_GetTokenInfo(open.slot(), &info), failure);
    return info;
}

// Final try outranks count low when a token sets both flags.
pin_warning warning_of(CK_TOKEN_INFO const& info) {
    if ((info.flags & CKF_USER_PIN_FINAL_TRY) != 0) {
        return pin_warning::final_try;
    }
    if ((info.flags & CKF_USER_PIN_COUNT_LOW) != 0) {
        return pin_warning::count_low;
    }
    return pin_warning::none;
}

// A wrong PIN says how many tries are left when the token tells.
[[noreturn]] void raise_login_failure(session const& open, CK_RV result,
                                      localisation::catalogue_message const& failure) {
    auto details = failure_of(result);
    // The flags are read again after the failed attempt, so the warning reflects the tries that
    // attempt left; if that read fails, the plain wrong-PIN details stay.
    if (result == CKR_PIN_INCORRECT) {
        CK_TOKEN_INFO info{};
        if (open.functions().C_GetTokenInfo(open.slot(), &info) == CKR_OK) {
            if (auto const warning = pin_warning_text(warning_of(info)); !warning.empty()) {
                details.details += L" " + warning;
            }
            // A wrong PIN that used the last try reports the lock instead, replacing the details
            // and the warning just added.
            if ((info.flags & CKF_USER_PIN_LOCKED) != 0) {
                details = failure_of(CKR_PIN_LOCKED);
            }
        }
    }
    throw winapi_error{localisation::translate(failure), std::move(details.details), details.code};
}

} // namespace

void log_in(session const& open, login_scope scope, passphrase_request request,
            localisation::catalogue_message const& failure) {
    // Only a token-wide login can be skipped; a per-signature login covers just the operation
    // started, so it is done every time.
    if (scope == login_scope::token && open.logged_in()) {
        return;
    }
    auto const info = token_info(open, failure);
    if ((info.flags & CKF_USER_PIN_LOCKED) != 0) {
        raise_token_failure(failure, CKR_PIN_LOCKED);
    }
    CK_USER_TYPE const user = scope == login_scope::token ? CKU_USER : CKU_CONTEXT_SPECIFIC;
    CK_RV result = CKR_OK;
    // A reader with its own PIN pad collects the PIN itself, so C_Login gets a null PIN of length
    // zero.
    if ((info.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0) {
        result = open.functions().C_Login(open.handle(), user, nullptr, 0);
    } else {
        request.kind = secret_kind::token_pin;
        request.token_label = padded_text(info.label);
        request.warning = warning_of(info);
        utils::secret_buffer pin;
        if (!ask_passphrase(request, pin)) {
            throw winapi_error{localisation::translate(failure), error_code::cancelled};
        }
        result = open.functions().C_Login(open.handle(), user,
                                          reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
    }
    // A token that reports the user already logged in counts as success.
    if (result != CKR_OK && result != CKR_USER_ALREADY_LOGGED_IN) {
        raise_login_failure(open, result, failure);
    }
}

} // namespace talvora::pki::tokens

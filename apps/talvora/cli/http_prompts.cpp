/*
 * Connects the HTTP client's credential and retry callbacks to the terminal. The user name comes
 * from --tsa-user or a visible prompt, and the password comes from read_secret. Both are decoded
 * from UTF-8 into the client's fixed credential buffers, and the typed user name is wiped after
 * use. A prompt left unanswered returns error_code::cancelled to the client.
 */
#include "cli/http_prompts.hpp"

#include "cli/printable.hpp"
#include "cli/secrets.hpp"
#include "cli/terminal.hpp"
#include "talvora/data/http/cred_dialog.hpp"
#include "talvora/data/http/retry_query.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/secret_buffer.hpp"

#include <openssl/crypto.h>

namespace talvora::cli {
namespace {

// Converts typed UTF-8 straight into a credential buffer, so that no other copy is made.
bool to_credential(std::string_view typed, data::http::credential_chars& out) {
    out.clear();
    // Decoding is bounded by credential_chars::capacity. When it reports failure, the partly
    // written buffer is cleared so that nothing half-converted is left behind.
    if (!text::decode_utf8(typed, {out.data(), data::http::credential_chars::capacity})) {
        out.clear();
        return false;
    }
    return true;
}

// The caller's message, else the server and the realm it names (text from the server).
std::wstring asked_for(data::http::credentials_request const& request) {
    if (!request.message.empty())
        return request.message;
    auto const& challenge = request.challenge;
    if (challenge.server.empty())
        return L"the timestamp authority";
    // A server S with realm R is shown as "S (R)", and with no realm just as S.
    return challenge.realm.empty() ? challenge.server
                                   : challenge.server + L" (" + challenge.realm + L")";
}

std::uint32_t ask_credentials(parsed_arguments const& arguments,
                              data::http::credentials_request const& request,
                              data::http::credential_chars& user_name,
                              data::http::credential_chars& password) {
    std::string const server = printable(asked_for(request));
    std::string typed_user;
    bool answered = false;
    if (auto const given = arguments.value("tsa-user")) {
        typed_user = *given;
        answered = true;
    } else {
        answered = read_visible("User name for " + server + ": ", typed_user);
    }
    // to_credential is not reached when nothing was answered.
    bool const user_ok = answered && to_credential(typed_user, user_name);
    // Wiped whether or not the conversion succeeded, before either return.
    OPENSSL_cleanse(typed_user.data(), typed_user.size());
    if (!user_ok) {
        return error_code::cancelled;
    }
    utils::secret_buffer typed_password;
    if (!read_secret(arguments, password_options, "Password for " + server + ": ",
                     typed_password) ||
        !to_credential(typed_password.view(), password)) {
        return error_code::cancelled;
    }
    // Zero tells the client the credentials were filled in.
    return 0;
}

bool ask_retry(std::wstring const& caption, std::wstring const& text) {
    std::string answer;
    bool const answered = read_visible(text::wide_to_utf8_lenient(caption) + ": " +
                                           text::wide_to_utf8_lenient(text) + " Retry? [y/N] ",
                                       answer);
    // Only an answer starting with y or Y retries; an empty line, end of input or anything else
    // declines.
    return answered && !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

} // namespace

void install_http_prompts(parsed_arguments const& arguments) {
    // arguments is captured by copy, so the stored prompt keeps its own options after this call
    // returns.
    data::http::set_credentials_prompt([arguments](data::http::credentials_request const& request,
                                                   data::http::credential_chars& user_name,
                                                   data::http::credential_chars& password) {
        return ask_credentials(arguments, request, user_name, password);
    });
    data::http::set_retry_question(ask_retry);
}

} // namespace talvora::cli

/*
 * Passes the credentials a user typed to a libcurl request, for the server or for a proxy, under
 * one scheme. Text is converted to UTF-8 in secret_buffer objects that are wiped. The request
 * records what it sent last, so apply can tell a repeated refusal from a new attempt.
 * run_credentials_step ties a dialog to a target and guarantees both credential buffers are zeroed
 * however it exits. choose_auth_scheme picks which offered scheme to answer.
 */
#include "talvora/data/http/client_cred_target.hpp"

#include "talvora/data/http/handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/secret_buffer.hpp"

#include <array>

namespace talvora::data::http {
namespace {

// Every failure in this file raises this one message, with the code given separately.
constexpr localisation::catalogue_message error_setting_credentials{
    {.sorvane = 115, .dormisk = 141}, L"Error setting client credentials"};

[[noreturn]] void raise_setting(std::uint32_t code) {
    throw winapi_error{localisation::translate(error_setting_credentials), code};
}

// Encodes one character as UTF-8 into `out`; false for what is no Unicode scalar value.
bool append_utf8(char32_t c, char* out, std::size_t& size, std::size_t capacity) {
    std::array<char, 4> bytes{};
    std::size_t count = 0;
    if (c < 0x80) {
        bytes[count++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Each wchar_t is taken as a whole code point, so a lone surrogate value is refused rather
        // than encoded.
        if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        bytes[count++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        return false;
    }
    if (size + count > capacity) {
        return false;
    }
    std::copy_n(bytes.begin(), count, out + size);
    size += count;
    // The scratch array held secret bytes, so it is wiped after the copy.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

// The UTF-8 form of a secret, written straight into a buffer that is wiped when it goes.
void to_utf8(std::wstring_view text, utils::secret_buffer& out) {
    std::size_t size = 0;
    for (wchar_t const c : text) {
        if (!append_utf8(static_cast<char32_t>(c), out.data(), size,
                         utils::secret_buffer::capacity)) {
            // The partly written secret is cleared before raising. The size is set only after
            // every character has succeeded.
            out.clear();
            raise_setting(error_code::invalid_parameter);
        }
    }
    out.set_size(size);
}

// Passport and none have no libcurl mask here and fall through to the invalid_parameter error.
// Note that choose_auth_scheme can still return passport.
unsigned long curl_scheme(auth_scheme scheme) {
    switch (scheme) {
    case auth_scheme::basic:
        return CURLAUTH_BASIC;
    case auth_scheme::ntlm:
        return CURLAUTH_NTLM;
    case auth_scheme::digest:
        return CURLAUTH_DIGEST;
    case auth_scheme::negotiate:
        return CURLAUTH_NEGOTIATE;
    case auth_scheme::passport:
    case auth_scheme::none:
        break;
    }
    raise_setting(error_code::invalid_parameter);
}

// The destructor clears both buffers even when the dialog or apply throws.
struct wipe_on_exit {
    credential_chars& user_name;
    credential_chars& password;
    ~wipe_on_exit() {
        user_name.clear();
        password.clear();
    }
};

} // namespace

// Schemes are tried in a fixed order of preference. For example, supported 0x09 (basic|digest)
// fails for 0x10, 0x02 and 0x04, then matches 0x08 and gives digest.
auth_scheme choose_auth_scheme(std::uint32_t supported) noexcept {
    for (auto const scheme : {auth_scheme::negotiate, auth_scheme::ntlm, auth_scheme::passport,
                              auth_scheme::digest, auth_scheme::basic}) {
        if ((supported & static_cast<std::uint32_t>(scheme)) != 0) {
            return scheme;
        }
    }
    return auth_scheme::none;
}

http_client_cred_target::http_client_cred_target(http_holder<request_handle> request,
                                                 auth_target target, auth_scheme scheme)
    : request_{std::move(request)}, target_{target}, scheme_{scheme} {}

bool http_client_cred_target::apply(std::wstring_view user_name, std::wstring_view password) const {
    // The mask is looked up first, so an unanswerable scheme raises before anything is compared or
    // converted.
    auto const mask = curl_scheme(scheme_);
    auto& request = *request_;
    // Identical credentials after an earlier send mean the server refused them. The handle is left
    // untouched.
    if (request.credentials_sent && request.sent_user_name.view() == user_name &&
        request.sent_password.view() == password) {
        return false;
    }
    utils::secret_buffer user_utf8;
    utils::secret_buffer password_utf8;
    to_utf8(user_name, user_utf8);
    to_utf8(password, password_utf8);
    CURL* const easy = request.easy.get();
    bool const proxy = target_ == auth_target::proxy;
    // libcurl keeps its own copies of both texts until the request goes.
    if (curl_easy_setopt(easy, proxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH, mask) != CURLE_OK ||
        curl_easy_setopt(easy, proxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME,
                         user_utf8.c_str()) != CURLE_OK ||
        curl_easy_setopt(easy, proxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD,
                         password_utf8.c_str()) != CURLE_OK) {
        raise_setting(error_code::winhttp_internal_error);
    }
    // The && stops at the first failed copy. credentials_sent is then false, so the next call is
    // not taken for a repeat.
    request.credentials_sent =
        request.sent_user_name.assign(user_name) && request.sent_password.assign(password);
    return true;
}

// read_challenge converts these names to UTF-8 to match the scheme token in headers.
std::wstring_view auth_scheme_name(auth_scheme scheme) noexcept {
    switch (scheme) {
    case auth_scheme::none:
        return {};
    case auth_scheme::basic:
        return L"Basic";
    case auth_scheme::ntlm:
        return L"NTLM";
    case auth_scheme::passport:
        return L"Passport1.4";
    case auth_scheme::digest:
        return L"Digest";
    case auth_scheme::negotiate:
        return L"Negotiate";
    }
    return {};
}

bool run_credentials_step(credentials_dialog const& dialog, auth_challenge const& challenge,
                          http_client_cred_target const& target, credential_chars& user_name,
                          credential_chars& password) {
    // The guard is declared first, so every exit path, including one through the dialog throwing,
    // wipes both buffers.
    wipe_on_exit const wipe{user_name, password};
    // The dialog starts from empty buffers, not from a previous attempt's text.
    user_name.clear();
    password.clear();
    dialog(challenge, user_name, password);
    return target.apply(user_name.view(), password.view());
}

bool run_credentials_step(credentials_dialog const& dialog, auth_challenge const& challenge,
                          http_client_cred_target const& target) {
    // These local buffers are wiped by the overload they are passed to.
    credential_chars user_name;
    credential_chars password;
    return run_credentials_step(dialog, challenge, target, user_name, password);
}

} // namespace talvora::data::http

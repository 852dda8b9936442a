#pragma once

#include "talvora/data/http/http_holder.hpp"
#include "talvora/utils/fixed_secret.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace talvora::data::http {

// A user name or password typed for a server: at most 255 characters and a terminator.
using credential_chars = utils::fixed_secret<wchar_t, 255>;

// Authentication schemes, numbered as the send loop and the settings know them.
enum class auth_scheme : std::uint32_t {
    none = 0,
    basic = 0x01,
    ntlm = 0x02,
    passport = 0x04,
    digest = 0x08,
    negotiate = 0x10,
};

// Who asks for the credentials: the server itself or a proxy on the way.
enum class auth_target : std::uint32_t { server = 0, proxy = 1 };

// The scheme to answer with among those a server offers (a set of auth_scheme bits), in the
// order Negotiate, NTLM, Passport, Digest, Basic; none when it offers none of them.
auth_scheme choose_auth_scheme(std::uint32_t supported) noexcept;

// Where typed credentials go: one request, for one target and scheme.
class http_client_cred_target {
public:
    http_client_cred_target(http_holder<request_handle> request, auth_target target,
                            auth_scheme scheme);

    // Gives the credentials to the request for its next attempt; false, and nothing given,
    // when they are those the request sent last (which the server refused, since it asks
    // again). "Error setting client credentials" (code 87 for a scheme this client cannot
    // answer or text that is not Unicode).
    bool apply(std::wstring_view user_name, std::wstring_view password) const;

private:
    http_holder<request_handle> request_;
    auth_target target_;
    auth_scheme scheme_;
};

// The scheme's name as servers write it ("Basic", "Digest", ...); empty for none.
std::wstring_view auth_scheme_name(auth_scheme scheme) noexcept;

// What a server asks credentials for, so the user can tell whom they are giving them to:
// the server ("https://host:port"), the realm of its challenge (empty when it names none)
// and the scheme the credentials will be sent with.
struct auth_challenge {
    std::wstring server;
    std::wstring realm;
    auth_scheme scheme = auth_scheme::none;
};

// Fills the user name and the password for `challenge`; raises when the user gives none.
using credentials_dialog = std::function<void(
    auth_challenge const& challenge, credential_chars& user_name, credential_chars& password)>;

// The credentials step: both buffers are zeroed, the dialog fills them, the target applies
// them, and both are overwritten with zeros afterwards, whatever happened. False when the
// target refused them as the ones the server already refused.
bool run_credentials_step(credentials_dialog const& dialog, auth_challenge const& challenge,
                          http_client_cred_target const& target, credential_chars& user_name,
                          credential_chars& password);

// The same with buffers of its own.
bool run_credentials_step(credentials_dialog const& dialog, auth_challenge const& challenge,
                          http_client_cred_target const& target);

} // namespace talvora::data::http

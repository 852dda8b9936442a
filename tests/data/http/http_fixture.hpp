#pragma once

#include "support/env_guard.hpp"
#include "support/store_fixture.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/data/http/connection.hpp"
#include "talvora/data/http/cred_dialog.hpp"
#include "talvora/data/http/request.hpp"
#include "talvora/data/http/retry_query.hpp"
#include "talvora/data/http/session.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/client_certificate_getter.hpp"
#include "talvora/utils/url.hpp"

#include <optional>
#include <string>
#include <vector>

namespace talvora::testing {

// Stores in a temporary folder (the test root trusted), no proxies, short time limits, and
// the prompts a program installs replaced by scripted ones that record how they were used.
class http_fixture : public store_fixture {
protected:
    http_fixture();
    ~http_fixture() override;

    // A session with short time limits, so a failure cannot hang the suite, that trusts the
    // user's "ROOT" store.
    data::http::session make_session(data::http::timeouts const& limits = short_limits) const;
    // A POST request for the URL, as the timestamp client makes it: the user's certificates
    // are its client certificates, the issuer lists it sees are kept in `issuers_seen`.
    data::http::request make_request(std::wstring const& url,
                                     data::http::timeouts const& limits = short_limits);

    static constexpr data::http::timeouts short_limits{.resolve = std::chrono::seconds{2},
                                                       .connect = std::chrono::seconds{2},
                                                       .send = std::chrono::seconds{3},
                                                       .receive = std::chrono::seconds{3}};

    // Puts a certificate and its key (locked with `passphrase`) into "My".
    void add_to_my(issued const& owner, std::string const& passphrase = "key passphrase") const;

    // Scripted answers; an empty optional cancels.
    std::vector<std::optional<std::pair<std::wstring, std::wstring>>> credentials_answers;
    int credentials_prompts = 0;
    std::size_t credentials_capacity = 0;
    data::http::auth_challenge last_challenge; // what the prompt was last asked for
    std::vector<std::optional<pki::certificate>> selector_answers;
    int selections = 0;
    std::vector<std::wstring> selection_purposes; // what each certificate choice was for
    std::vector<bool> retry_answers;
    std::vector<std::wstring> retry_texts;
    std::vector<std::optional<data::http::issuer_list>> issuers_seen;

private:
    env_guard proxies_[6];
    data::http::credentials_prompt previous_credentials_;
    data::http::retry_question previous_retry_;
    pki::certificate_selector previous_selector_;
};

// The whole body of a response.
std::string read_all(data::http::result_stream& stream);

std::string request_body_octets();

} // namespace talvora::testing

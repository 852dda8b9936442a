/*
 * Implements the shared HTTP test fixture. The constructor sets six proxy environment variables to
 * nullopt, adds the test HTTPS root and intermediate to the stores, and replaces the program-wide
 * credentials prompt, retry question and certificate selector with lambdas. These lambdas answer
 * from the fixture's vectors by turn and record what they were asked; the destructor puts the
 * previous handlers back. `make_request` wraps the default certificate getter to record the issuer
 * lists it receives. `read_all` and `request_body_octets` supply response reading and a fixed
 * request body.
 */
#include "data/http/http_fixture.hpp"

#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_ts_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/tls_trust.hpp"

namespace talvora::testing {

// Each guard is given nullopt for one proxy variable, keeping proxy settings from the environment
// out of the tests.
http_fixture::http_fixture()
    : proxies_{{"http_proxy", std::nullopt},  {"https_proxy", std::nullopt},
               {"HTTPS_PROXY", std::nullopt}, {"all_proxy", std::nullopt},
               {"ALL_PROXY", std::nullopt},   {"no_proxy", std::nullopt}} {
    pki::cert_store::open_system(L"ROOT").add(test_tsa_server::https_root().cert);
    pki::cert_store::open_system(L"CA").add(hierarchy().intermediate.cert);
    // Matches the default passphrase of `add_to_my`, so keys stored by tests can be opened.
    passphrase_answer = "key passphrase";
    previous_credentials_ = data::http::set_credentials_prompt(
        [this](data::http::credentials_request const& request, data::http::credential_chars& user,
               data::http::credential_chars& password) -> std::uint32_t {
            EXPECT_EQ(request.target_name, L"Talvora");
            credentials_capacity = user.storage_size();
            last_challenge = request.challenge;
            // Post-increment makes `turn` the zero-based index while the counter includes
            // cancelled calls. With two answers, the third call gets turn 2 and returns cancelled.
            auto const turn = static_cast<std::size_t>(credentials_prompts++);
            // Running out of answers and an empty optional both cancel.
            if (turn >= credentials_answers.size() || !credentials_answers[turn]) {
                return error_code::cancelled;
            }
            user.assign(credentials_answers[turn]->first);
            password.assign(credentials_answers[turn]->second);
            return 0;
        });
    previous_retry_ = data::http::set_retry_question(
        [this](std::wstring const& caption, std::wstring const& text) {
            EXPECT_EQ(caption, L"HTTP request failed");
            auto const turn = retry_texts.size();
            retry_texts.push_back(text);
            // Retry only when a scripted answer exists for this turn and is true; otherwise the
            // question counts as Cancel.
            return turn < retry_answers.size() && retry_answers[turn];
        });
    previous_selector_ = pki::set_certificate_selector(
        [this](pki::cert_store const&,
               pki::certificate_request const& request) -> std::optional<pki::certificate> {
            selection_purposes.push_back(request.purpose);
            auto const turn = static_cast<std::size_t>(selections++);
            // Past the scripted picks the selector returns nullopt, choosing nothing.
            return turn < selector_answers.size() ? selector_answers[turn] : std::nullopt;
        });
}

http_fixture::~http_fixture() {
    // Restores the saved handlers so later tests do not call lambdas bound to a destroyed fixture.
    data::http::set_credentials_prompt(previous_credentials_);
    data::http::set_retry_question(previous_retry_);
    pki::set_certificate_selector(previous_selector_);
}

data::http::session http_fixture::make_session(data::http::timeouts const& limits) const {
    data::http::session session{L"Talvora Timestamp client"};
    session.set_timeouts(limits);
    // Makes the session use the user root store, where the constructor put the test HTTPS root.
    session.set_trust_source(pki::add_user_roots);
    return session;
}

data::http::request http_fixture::make_request(std::wstring const& url,
                                               data::http::timeouts const& limits) {
    utils::url const parsed{url};
    data::http::connection const connection{make_session(limits), parsed.host_name(),
                                            parsed.port()};
    // The request path is the URL's path followed by its extra info.
    data::http::request request{connection, L"POST", parsed.path() + parsed.extra_info(),
                                L"application/timestamp-reply",
                                parsed.is_https() ? data::http::flag_secure : 0};
    request.set_certificate_getter(
        [this](bool retry, std::optional<data::http::issuer_list> const& issuers) {
            // Records the issuer list before delegating, so tests can check what the server asked
            // for.
            issuers_seen.push_back(issuers);
            return pki::default_https_client_certificate_getter(retry, issuers);
        });
    return request;
}

void http_fixture::add_to_my(issued const& owner, std::string const& passphrase) const {
    // Stores the key under the certificate's thumbprint before the certificate itself enters "My".
    pki::private_keys::store(owner.cert.thumbprint(), *owner.key, passphrase,
                             {localisation::uncatalogued, L"Error storing key"});
    pki::cert_store::open_system(L"My").add(owner.cert);
}

std::string read_all(data::http::result_stream& stream) {
    std::string out;
    auto buffer = octet_buffer::of_size(16384);
    while (true) {
        // Reading stops when `read` leaves the buffer empty.
        stream.read(buffer);
        if (buffer.empty()) {
            return out;
        }
        out.append(buffer.as_chars());
    }
}

// A TimeStampReq for the SHA-1 of "abc", made with OpenSSL.
std::string request_body_octets() {
    // Built once on the first call; later calls return the same octets.
    static std::string const octets = [] {
        unsigned char digest[20];
        unsigned int length = 0;
        // The digest of the 3 bytes of "abc"; `length` is set to 20 for SHA-1.
        EVP_Digest("abc", 3, digest, &length, EVP_sha1(), nullptr);
        detail::ts_req_ptr const request{TS_REQ_new()};
        TS_REQ_set_version(request.get(), 1);
        detail::ts_msg_imprint_ptr const imprint{TS_MSG_IMPRINT_new()};
        detail::x509_algor_ptr const algorithm{X509_ALGOR_new()};
        X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha1), V_ASN1_NULL, nullptr);
        // The setters keep copies.
        TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get());
        TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(length));
        TS_REQ_set_msg_imprint(request.get(), imprint.get());
        // Asks the TSA to include its certificate in the reply.
        TS_REQ_set_cert_req(request.get(), 1);
        unsigned char* der = nullptr;
        // With a null output pointer i2d allocates the DER itself; `owned` frees it after the copy
        // into the string.
        int const size = i2d_TS_REQ(request.get(), &der);
        detail::openssl_string_ptr const owned{reinterpret_cast<char*>(der)};
        return std::string{owned.get(), static_cast<std::size_t>(size)};
    }();
    return octets;
}

} // namespace talvora::testing

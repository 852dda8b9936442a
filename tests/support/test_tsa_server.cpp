/*
 * Runs a loopback HTTP or HTTPS timestamp authority on a background thread, whose answer to each
 * request follows a queue of tsa_answer values set by the test. Each request goes through handle,
 * which times reply_to. reply_to records the request and checks Basic or Digest credentials. It
 * then takes the next scripted answer, or the default one, and either produces an HTTP-level fault
 * or builds an RFC 3161 reply with make_tsa_reply, signed by the hierarchy's TSA certificate and
 * possibly altered. Everything recorded lives in tsa_server_state under one mutex; the destructor
 * raises `stopping` before the server stops.
 */
#include "support/test_tsa_server.hpp"

#include "talvora/detail/openssl_asn1_handles.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_ts_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>

namespace talvora::testing {
namespace {

using detail::asn1_integer_ptr;
using detail::ts_req_ptr;
using detail::ts_resp_ctx_ptr;
using detail::ts_resp_ptr;

void require(bool ok, char const* what) {
    if (!ok) {
        throw std::runtime_error{std::string{"test TSA: "} + what};
    }
}

constexpr char const* tsa_policy = "1.3.6.1.4.1.55555.1.1";
constexpr char const* realm = "Talvora test TSA";
constexpr char const* digest_nonce = "5f1e2d3c4b5a69788796a5b4c3d2e1f0";

// Serials of issued tokens, counting from 1 for the whole process, so replies from different
// servers never repeat one.
std::atomic<long> next_serial{1};

// Serial callback used for plain grants and for every answer that is not a rejection or
// granted-with-modifications.
ASN1_INTEGER* serial_granting(TS_RESP_CTX*, void*) {
    ASN1_INTEGER* const serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, next_serial++);
    return serial;
}

// The status is set before the serial is drawn, so a token is still issued, but under the
// grantedWithMods status.
ASN1_INTEGER* serial_with_mods(TS_RESP_CTX* context, void* data) {
    TS_RESP_CTX_set_status_info(context, TS_STATUS_GRANTED_WITH_MODS,
                                "Granted with a coarser accuracy");
    return serial_granting(context, data);
}

// Returning null gives no token, so the reply carries only this rejection status and failure info.
ASN1_INTEGER* serial_rejecting(TS_RESP_CTX* context, void*) {
    TS_RESP_CTX_set_status_info(context, TS_STATUS_REJECTION, "The time source is not available");
    TS_RESP_CTX_add_failure_info(context, TS_INFO_TIME_NOT_AVAILABLE);
    return nullptr;
}

// A fresh responder context is built for every reply, so per-reply callbacks such as the serial
// and time callbacks never leak between requests.
ts_resp_ctx_ptr responder(tsa_answer answer) {
    auto const& pki = hierarchy();
    ts_resp_ctx_ptr context{TS_RESP_CTX_new()};
    require(context != nullptr, "responder");
    require(TS_RESP_CTX_set_signer_cert(context.get(), pki.tsa.x509()) == 1, "signer certificate");
    require(TS_RESP_CTX_set_signer_key(context.get(), pki.tsa.key.get()) == 1, "signer key");
    require(TS_RESP_CTX_set_signer_digest(context.get(), EVP_sha256()) == 1, "signer digest");
    detail::x509_stack_ptr chain{sk_X509_new_null()};
    // The intermediate is included so a client that trusts only the root can build a path to the
    // TSA certificate.
    require(detail::push(chain.get(), detail::new_reference(pki.intermediate.x509())), "chain");
    require(TS_RESP_CTX_set_certs(context.get(), chain.get()) == 1, "chain");
    detail::asn1_object_ptr const policy{OBJ_txt2obj(tsa_policy, 1)};
    require(TS_RESP_CTX_set_def_policy(context.get(), policy.get()) == 1, "policy");
    // Requests are accepted with SHA-1 or SHA-256 message imprints; other digests make the
    // responder reject them.
    TS_RESP_CTX_add_md(context.get(), EVP_sha1());
    TS_RESP_CTX_add_md(context.get(), EVP_sha256());
    // Tokens claim an accuracy of one second.
    TS_RESP_CTX_set_accuracy(context.get(), 1, 0, 0);
    auto const serial = answer == tsa_answer::grant_with_mods ? serial_with_mods
                        : answer == tsa_answer::reject        ? serial_rejecting
                                                              : serial_granting;
    TS_RESP_CTX_set_serial_cb(context.get(), serial, nullptr);
    return context;
}

std::string base64(std::string const& text) {
    // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a terminating NUL; for
    // "user:pass" (9 bytes) the buffer is 13 and the result 12 characters, which the resize keeps.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int const length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<unsigned char const*>(text.data()),
                                       static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string md5_hex(std::string const& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) == 1, "md5");
    // Lower-case hex, since the Digest response is compared as a plain string against what the
    // client computed.
    static char const hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// The name=value (or name="value") pairs of a Digest authorization.
std::map<std::string, std::string> digest_fields(std::string const& text) {
    // Later duplicates of a name overwrite earlier ones.
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        // Separating spaces and commas before a name are skipped.
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) {
            ++at;
        }
        auto const equals = text.find('=', at);
        if (equals == std::string::npos) {
            break;
        }
        std::string const name = text.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        // A quoted value runs to the next quote and may contain commas; an unquoted one stops at
        // the next comma. For `username="ann", nc=00000001` the fields become username=ann and
        // nc=00000001.
        if (at < text.size() && text[at] == '"') {
            auto const close = text.find('"', at + 1);
            value = text.substr(at + 1, close - at - 1);
            at = close == std::string::npos ? text.size() : close + 1;
        } else {
            auto const comma = text.find(',', at);
            value = text.substr(at, comma - at);
            at = comma == std::string::npos ? text.size() : comma;
        }
        fields[name] = value;
    }
    return fields;
}

bool digest_valid(std::string const& header, std::string const& method,
                  tsa_server_options const& options) {
    auto fields = digest_fields(header);
    // The nonce is fixed, so only the user name and nonce are checked here; a response computed
    // with that nonce is accepted again and again.
    if (fields["username"] != options.user_name || fields["nonce"] != digest_nonce) {
        return false;
    }
    // HA1 and HA2 follow the MD5 Digest scheme; the uri is taken as the client sent it in the
    // header, not from the request target.
    std::string const ha1 = md5_hex(options.user_name + ":" + realm + ":" + options.password);
    std::string const ha2 = md5_hex(method + ":" + fields["uri"]);
    // With a qop the client's nc, cnonce and qop are mixed in; without one the older nonce-only
    // form is expected.
    std::string const expected = fields["qop"].empty()
                                     ? md5_hex(ha1 + ":" + digest_nonce + ":" + ha2)
                                     : md5_hex(ha1 + ":" + digest_nonce + ":" + fields["nc"] + ":" +
                                               fields["cnonce"] + ":" + fields["qop"] + ":" + ha2);
    return fields["response"] == expected;
}

bool offers_basic(tsa_auth auth) {
    return auth == tsa_auth::basic || auth == tsa_auth::basic_and_digest;
}
bool offers_digest(tsa_auth auth) {
    return auth == tsa_auth::digest || auth == tsa_auth::basic_and_digest;
}

bool authorized(httplib::Request const& request, tsa_server_options const& options) {
    std::string const header = request.get_header_value("Authorization");
    // Basic credentials must match the header text exactly, scheme name and single space included.
    if (offers_basic(options.authentication) &&
        header == "Basic " + base64(options.user_name + ":" + options.password)) {
        return true;
    }
    return offers_digest(options.authentication) && header.starts_with("Digest ") &&
           digest_valid(header.substr(7), request.method, options);
}

void challenge(httplib::Response& response, tsa_auth auth) {
    response.status = 401;
    // For basic_and_digest both challenges are sent as separate WWW-Authenticate headers, Digest
    // first; emplace into the header multimap keeps both.
    if (offers_digest(auth)) {
        response.headers.emplace("WWW-Authenticate", std::string{"Digest realm=\""} + realm +
                                                         "\", qop=\"auth\", nonce=\"" +
                                                         digest_nonce + "\", algorithm=MD5");
    }
    if (offers_basic(auth)) {
        response.headers.emplace("WWW-Authenticate", std::string{"Basic realm=\""} + realm + "\"");
    }
    response.set_content("Authorization required", "text/plain");
}

// Upper-case hex of the certificate's SHA-1 digest, so entries in accepted_client_certificates
// must use the same form to match.
std::string thumbprint_of(X509* cert) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha1(), digest, &length);
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

issued make_server_certificate(issued const* issuer, std::string const& name = "127.0.0.1",
                               std::vector<std::string> names = {"IP:127.0.0.1", "DNS:localhost"}) {
    // Server certificates all use key slot 6, separate from the hierarchy's slots 1 to 5.
    return make_certificate({.common_name = name,
                             .organization = "Talvora Tests",
                             .extended_usages = {"1.3.6.1.5.5.7.3.1"},
                             .server_names = std::move(names),
                             .key_slot = 6},
                            issuer);
}

// The request as another one: for other data, with another nonce, or without certReq.
std::string altered_request(std::string const& request, tsa_answer answer) {
    // The client's request is parsed, one field is changed and it is re-encoded, so the responder
    // answers a request other than the one the client sent.
    auto const* in = reinterpret_cast<unsigned char const*>(request.data());
    ts_req_ptr const parsed{d2i_TS_REQ(nullptr, &in, static_cast<long>(request.size()))};
    require(parsed != nullptr, "request");
    if (answer == tsa_answer::other_imprint) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        // Only the digest bytes are replaced, with the SHA-1 of the 10-byte string "other data";
        // the algorithm field stays as the client sent it.
        SHA1(reinterpret_cast<unsigned char const*>("other data"), 10, digest);
        require(TS_MSG_IMPRINT_set_msg(TS_REQ_get_msg_imprint(parsed.get()), digest,
                                       sizeof digest) == 1,
                "imprint");
    } else if (answer == tsa_answer::without_certificates) {
        require(TS_REQ_set_cert_req(parsed.get(), 0) == 1, "certReq");
    } else {
        // The remaining altering answer is other_nonce, which gets a fixed nonce in place of the
        // client's.
        asn1_integer_ptr const nonce{ASN1_INTEGER_new()};
        require(ASN1_INTEGER_set(nonce.get(), 0x5eed) == 1 &&
                    TS_REQ_set_nonce(parsed.get(), nonce.get()) == 1,
                "nonce");
    }
    unsigned char* der = nullptr;
    int const length = i2d_TS_REQ(parsed.get(), &der);
    require(length > 0, "request encoding");
    std::string out{reinterpret_cast<char*>(der), static_cast<std::size_t>(length)};
    OPENSSL_free(der);
    return out;
}

bool alters_the_request(tsa_answer answer) {
    return answer == tsa_answer::other_imprint || answer == tsa_answer::other_nonce ||
           answer == tsa_answer::without_certificates;
}

// The responder's clock, set to the seconds `data` points to.
int fixed_clock(TS_RESP_CTX*, void* data, long* seconds, long* microseconds) {
    *seconds = *static_cast<long const*>(data);
    *microseconds = 0;
    // 1 reports to the responder that the time was obtained.
    return 1;
}

} // namespace

std::string make_tsa_reply(std::string const& request, tsa_answer answer,
                           std::optional<clock_time> generated) {
    auto const context = responder(answer);
    // `seconds` is a local whose address the time callback reads, so it has to outlive every use
    // of the context, all of which happen inside this call.
    long seconds = generated ? static_cast<long>(generated->time_since_epoch().count()) : 0;
    if (generated) {
        TS_RESP_CTX_set_time_cb(context.get(), fixed_clock, &seconds);
    }
    // Only other_imprint, other_nonce and without_certificates answer an altered request; every
    // other answer uses the client's bytes unchanged.
    std::string const asked =
        alters_the_request(answer) ? altered_request(request, answer) : request;
    detail::bio_ptr const in{BIO_new_mem_buf(asked.data(), static_cast<int>(asked.size()))};
    ts_resp_ptr const reply{TS_RESP_create_response(context.get(), in.get())};
    // Errors queued while the response was built are cleared so they do not surface in later
    // OpenSSL error checks on this thread.
    ERR_clear_error();
    // Rejections are still encoded as replies; a null result means the responder failed outright.
    require(reply != nullptr, "reply");
    unsigned char* der = nullptr;
    int const length = i2d_TS_RESP(reply.get(), &der);
    require(length > 0, "reply encoding");
    // The handle frees the DER buffer i2d allocated once it has been copied into `out`.
    detail::openssl_string_ptr const owned{reinterpret_cast<char*>(der)};
    std::string out{owned.get(), static_cast<std::size_t>(length)};
    if (answer == tsa_answer::bad_signature) {
        out.back() = static_cast<char>(out.back() ^ 0x01); // the signature value ends the reply
    }
    if (answer == tsa_answer::other_content_type) {
        // The first id-ct-TSTInfo is eContentType; the signed content-type attribute, which
        // the signature covers, comes later and stays.
        std::string const tst_info{"\x06\x0b\x2a\x86\x48\x86\xf7\x0d\x01\x09\x10\x01\x04", 13};
        // find returns the first occurrence, which the comment above identifies as eContentType.
        auto const at = out.find(tst_info);
        require(at != std::string::npos, "eContentType");
        out[at + tst_info.size() - 1] = '\x03';
    }
    return out;
}

// Shared between the server thread, the TLS callbacks and the test thread; every recorded field is
// guarded by `mutex`, which is mutable so the const accessors can lock it.
struct tsa_server_state {
    tsa_server_options options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping_changed;
    bool stopping = false;
    std::deque<tsa_answer> scripted;
    tsa_answer default_answer = tsa_answer::grant;
    std::vector<seen_request> seen;
    std::vector<std::string> handshakes;
    std::vector<std::string> sent;
    // Total time spent in handle across all requests.
    std::chrono::nanoseconds answering{0};

    // Scripted answers are consumed first in order; once the queue is empty every request gets the
    // default answer.
    tsa_answer next_answer() {
        std::scoped_lock lock{mutex};
        if (scripted.empty()) {
            return default_answer;
        }
        auto const answer = scripted.front();
        scripted.pop_front();
        return answer;
    }

    void record(httplib::Request const& request) {
        std::scoped_lock lock{mutex};
        // The client's remote port is kept so that connections() can count distinct connections.
        seen.push_back({request.method, request.target, request.get_header_value("Content-Type"),
                        request.get_header_value("Accept"),
                        request.get_header_value("Authorization"), request.body,
                        request.remote_port});
    }

    // Waits for `duration` or until the server stops; true when it stops.
    bool wait_for_stop(std::chrono::milliseconds duration) {
        std::unique_lock lock{mutex};
        // The predicate makes a notification before the wait, or a spurious wakeup, behave
        // correctly; false means the full duration passed.
        return stopping_changed.wait_for(lock, duration, [this] { return stopping; });
    }

    void handle(httplib::Request const& request, httplib::Response& response);
    void reply_to(httplib::Request const& request, httplib::Response& response);
    bool misbehave(tsa_answer answer, httplib::Response& response);
    bool set_up_tls(SSL_CTX& context);
};

void tsa_server_state::handle(httplib::Request const& request, httplib::Response& response) {
    auto const start = std::chrono::steady_clock::now();
    reply_to(request, response);
    std::scoped_lock lock{mutex};
    // Time spent in the silence wait is counted, but body streaming by content providers happens
    // after the handler returns and is not.
    answering += std::chrono::steady_clock::now() - start;
}

void tsa_server_state::reply_to(httplib::Request const& request, httplib::Response& response) {
    // Recorded before the credentials check, so rejected and unauthenticated attempts also appear
    // in requests(); a challenge does not consume a scripted answer.
    record(request);
    if (options.authentication != tsa_auth::none && !authorized(request, options)) {
        challenge(response, options.authentication);
        return;
    }
    auto const answer = next_answer();
    if (misbehave(answer, response)) {
        return;
    }
    auto const reply = make_tsa_reply(
        request.body, answer == tsa_answer::cut_mid_reply ? tsa_answer::grant : answer,
        options.token_time);
    {
        std::scoped_lock lock{mutex};
        // The whole reply is recorded, including one that is later cut in half.
        sent.push_back(reply);
    }
    if (answer != tsa_answer::cut_mid_reply) {
        response.set_content(reply, "application/timestamp-reply");
        return;
    }
    response.set_content_provider(
        reply.size(), "application/timestamp-reply",
        [reply](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write(reply.data(), reply.size() / 2);
            return false; // the connection closes with half of the body sent
        });
}

// 17 << 20 is 17,825,792 bytes, sent in 65,536-byte chunks, which makes exactly 272 chunks.
constexpr std::size_t oversized_body = 17u << 20;
constexpr std::size_t oversized_chunk = 64u << 10;
constexpr std::size_t trickle_length = 300; // half a minute

// Answers that are no timestamp reply at all; false for those that are made by the
// responder.
bool tsa_server_state::misbehave(tsa_answer answer, httplib::Response& response) {
    switch (answer) {
    case tsa_answer::not_found:
        response.status = 404;
        response.set_content("No timestamp service here", "text/plain");
        return true;
    case tsa_answer::server_error:
        response.status = 500;
        response.set_content("The timestamp service is out of order", "text/plain");
        return true;
    case tsa_answer::proxy_auth:
        response.status = 407;
        response.set_content("Proxy authentication required", "text/plain");
        return true;
    case tsa_answer::garbage:
        response.set_content(std::string{"\x00\xffnot a reply\x13\x37", 16},
                             "application/timestamp-reply");
        return true;
    case tsa_answer::html_page:
        response.set_content("<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>",
                             "text/html");
        return true;
    case tsa_answer::oversized:
        response.set_content_provider(
            oversized_body, "application/timestamp-reply",
            [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The last chunk is shortened to what remains, so the body matches the declared
                // length.
                std::string const chunk(std::min(oversized_chunk, oversized_body - offset), '0');
                return sink.write(chunk.data(), chunk.size());
            });
        return true;
    case tsa_answer::silence:
        // The handler blocks for up to two minutes without setting any content, and returns early
        // when the server is being destroyed.
        wait_for_stop(std::chrono::minutes{2});
        return true;
    case tsa_answer::trickle:
        response.set_chunked_content_provider(
            "application/timestamp-reply", [this](std::size_t offset, httplib::DataSink& sink) {
                // `offset` counts the bytes already sent; at one byte per 100 ms wait, 300 bytes
                // take about 30 s before the stream ends normally, or it ends at once when
                // stopping is raised.
                if (wait_for_stop(std::chrono::milliseconds{100}) || offset == trickle_length) {
                    sink.done();
                    return true;
                }
                return sink.write("0", 1);
            });
        return true;
    case tsa_answer::redirect:
        // The redirect target comes from the options with httplib's default redirect status.
        response.set_redirect(options.redirect_location);
        return true;
    case tsa_answer::grant:
    case tsa_answer::grant_with_mods:
    case tsa_answer::reject:
    case tsa_answer::cut_mid_reply:
    case tsa_answer::other_imprint:
    case tsa_answer::other_nonce:
    case tsa_answer::bad_signature:
    case tsa_answer::other_content_type:
    case tsa_answer::without_certificates:
        // These answers are produced by the responder in make_tsa_reply.
        return false;
    }
    // Values outside the listed enumerators end up here and get a responder reply.
    return false;
}

namespace {

tsa_server_state* server_state(SSL const* ssl) {
    // set_up_tls stores the owning state as the SSL_CTX's app data; both TLS callbacks reach the
    // state through it.
    return static_cast<tsa_server_state*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

void on_handshake(SSL const* ssl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) != 0) {
        auto* const owner = server_state(ssl);
        std::scoped_lock lock{owner->mutex};
        // Every handshake start appends an empty entry; it stays empty unless the client presents
        // a certificate.
        owner->handshakes.emplace_back();
    }
}

int on_client_certificate(int preverified, X509_STORE_CTX* store) {
    // Only the client's own certificate, at depth 0, is examined here; certificates above it keep
    // OpenSSL's verification result.
    if (X509_STORE_CTX_get_error_depth(store) != 0) {
        return preverified;
    }
    auto const* ssl = static_cast<SSL const*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* const owner = server_state(ssl);
    std::string const thumbprint = thumbprint_of(X509_STORE_CTX_get_current_cert(store));
    std::scoped_lock lock{owner->mutex};
    if (!owner->handshakes.empty()) {
        // The thumbprint fills the most recent handshake entry.
        owner->handshakes.back() = thumbprint;
    }
    auto const& accepted = owner->options.accepted_client_certificates;
    // With no list configured, ordinary chain verification against the root and intermediate
    // decides.
    if (accepted.empty()) {
        return preverified;
    }
    bool const listed = std::ranges::find(accepted, thumbprint) != accepted.end();
    if (listed) {
        // A listed certificate is accepted even if chain verification failed, and clearing the
        // error lets the handshake proceed; an unlisted one is refused even if its chain is valid.
        X509_STORE_CTX_set_error(store, X509_V_OK);
    }
    return listed ? 1 : 0;
}

} // namespace

bool tsa_server_state::set_up_tls(SSL_CTX& context) {
    auto const& pki = hierarchy();
    // The three server certificates are made once per process and shared by every HTTPS server;
    // `untrusted` is self-signed, and `other_host` names a different host.
    static issued const trusted = make_server_certificate(&pki.intermediate);
    static issued const untrusted = make_server_certificate(nullptr);
    static issued const other_host =
        make_server_certificate(&pki.intermediate, "tsa.example.org", {"DNS:tsa.example.org"});
    // untrusted_server_certificate takes precedence over certificate_for_other_host.
    issued const& own = options.untrusted_server_certificate ? untrusted
                        : options.certificate_for_other_host ? other_host
                                                             : trusted;
    if (SSL_CTX_use_certificate(&context, own.x509()) != 1 ||
        SSL_CTX_use_PrivateKey(&context, own.key.get()) != 1 ||
        (!options.untrusted_server_certificate &&
         SSL_CTX_add1_chain_cert(&context, pki.intermediate.x509()) != 1)) {
        return false;
    }
    // Tickets and the session cache are turned off so each connection runs a full handshake, which
    // makes the callbacks see every client certificate and client_certificates() list one entry
    // per connection.
    SSL_CTX_set_options(&context, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(&context, 0);
    SSL_CTX_set_session_cache_mode(&context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_app_data(&context, this);
    SSL_CTX_set_info_callback(&context, on_handshake);
    if (options.require_client_certificate) {
        X509_STORE* const store = SSL_CTX_get_cert_store(&context);
        // The root and intermediate verify client certificates, and only the intermediate's name
        // is advertised as an acceptable issuer.
        X509_STORE_add_cert(store, pki.root.x509());
        X509_STORE_add_cert(store, pki.intermediate.x509());
        STACK_OF(X509_NAME)* const issuers = sk_X509_NAME_new_null();
        sk_X509_NAME_push(issuers, X509_NAME_dup(X509_get_subject_name(pki.intermediate.x509())));
        SSL_CTX_set_client_CA_list(&context, issuers);
        // FAIL_IF_NO_PEER_CERT makes a handshake without a client certificate fail.
        SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                           on_client_certificate);
    }
    return true;
}

test_tsa_server::test_tsa_server(tsa_server_options options)
    : state_{std::make_unique<tsa_server_state>()} {
    auto& s = *state_;
    s.options = std::move(options);
    if (s.options.https) {
        s.server = std::make_unique<httplib::SSLServer>(
            [&s](SSL_CTX& context) { return s.set_up_tls(context); });
    } else {
        s.server = std::make_unique<httplib::Server>();
    }
    require(s.server->is_valid(), "server set-up");
    s.server->set_tcp_nodelay(true);
    // A connection serves up to 1000 requests and closes after 2 s idle; reads and writes also
    // time out after 2 s.
    s.server->set_keep_alive_max_count(1000);
    s.server->set_keep_alive_timeout(2);
    s.server->set_read_timeout(2);
    s.server->set_write_timeout(2);
    auto const handler = [&s](httplib::Request const& request, httplib::Response& response) {
        s.handle(request, response);
    };
    // Every path, for both POST and GET, goes to the same handler.
    s.server->Post(R"(/.*)", handler);
    s.server->Get(R"(/.*)", handler);
    // The system picks a free port on the loopback interface; the port is needed before url() can
    // be built.
    s.port = s.server->bind_to_any_port("127.0.0.1");
    require(s.port > 0, "bind");
    s.thread = std::thread{[&s] { s.server->listen_after_bind(); }};
    // The server can only be stopped once its loop runs.
    for (int i = 0; i < 5000 && !s.server->is_running(); ++i) {
        // After about 5000 one-millisecond sleeps the constructor returns even if the loop has not
        // started.
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

test_tsa_server::~test_tsa_server() {
    {
        std::scoped_lock lock{state_->mutex};
        // stopping is raised and waiters are woken before stop(), so handlers waiting in silence
        // or trickle return instead of holding up the shutdown for up to two minutes.
        state_->stopping = true;
    }
    state_->stopping_changed.notify_all();
    state_->server->stop();
    // Joining after stop() waits for the listen loop, and with it the handlers, to finish before
    // the state is freed.
    state_->thread.join();
}

std::uint16_t test_tsa_server::port() const {
    return static_cast<std::uint16_t>(state_->port);
}

std::wstring test_tsa_server::url(std::string const& path) const {
    std::string const text = std::string{state_->options.https ? "https" : "http"} +
                             "://127.0.0.1:" + std::to_string(state_->port) + path;
    return std::wstring(text.begin(), text.end());
}

void test_tsa_server::script(std::vector<tsa_answer> answers) {
    std::scoped_lock lock{state_->mutex};
    // Any answers still queued from an earlier script are discarded.
    state_->scripted.assign(answers.begin(), answers.end());
}

void test_tsa_server::set_default_answer(tsa_answer answer) {
    std::scoped_lock lock{state_->mutex};
    state_->default_answer = answer;
}

std::vector<seen_request> test_tsa_server::requests() const {
    std::scoped_lock lock{state_->mutex};
    return state_->seen;
}

std::size_t test_tsa_server::connections() const {
    std::scoped_lock lock{state_->mutex};
    std::set<int> ports;
    // Requests from the same client port count as one connection; three requests over two
    // keep-alive connections give 2. Connections that never completed a request are not counted.
    for (auto const& r : state_->seen) {
        ports.insert(r.remote_port);
    }
    return ports.size();
}

std::vector<std::string> test_tsa_server::client_certificates() const {
    std::scoped_lock lock{state_->mutex};
    // One entry per TLS handshake, in order; empty strings mark handshakes without a client
    // certificate.
    return state_->handshakes;
}

std::vector<std::string> test_tsa_server::replies() const {
    std::scoped_lock lock{state_->mutex};
    // Replies as sent, after any bad_signature or other_content_type change, and whole even when
    // the transfer was cut.
    return state_->sent;
}

std::chrono::nanoseconds test_tsa_server::answering_time() const {
    std::scoped_lock lock{state_->mutex};
    return state_->answering;
}

issued const& test_tsa_server::https_root() {
    // The trusted and other-host server certificates chain through the intermediate to this root,
    // so a client that trusts it accepts them.
    return hierarchy().root;
}

} // namespace talvora::testing

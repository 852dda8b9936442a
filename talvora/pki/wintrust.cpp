/*
 * Verifies a file's detached code signature using the message class and OpenSSL. verify_trust_of
 * runs the steps in order: read the .p7s beside the file, open it as a detached message, and
 * verify its CMS signature over the content a content_opener supplies. It then builds the signer's
 * chain at a trusted timestamp's time or at now, and requires the code-signing usage. Each step
 * reports failure by throwing trust_failure with a code. verify_trust_of turns that into false or
 * into one winapi_error; a winapi_error from the underlying calls passes its own code through.
 */
#include "talvora/pki/wintrust.hpp"

#include "talvora/data/file.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_cms_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate_trust.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/utils/embedded_timestamp.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message error_verifying{{.sorvane = 109, .dormisk = 130},
                                                          L"Error verifying signature"};
// 4 << 20 is 4,194,304 bytes, the limit handed to read_small_file for the signature file.
constexpr std::size_t max_signature_file = 4u << 20;

// Carries a failure code from any step out to the catch in verify_trust_of.
struct trust_failure {
    std::uint32_t code;
};

// Any winapi_error while reading the signature file is reported as no signature, not with its own
// code.
octet_buffer read_signature(std::filesystem::path const& file) {
    try {
        return data::read_small_file(code_signature_file(file), max_signature_file);
    } catch (winapi_error const&) {
        throw trust_failure{error_code::trust_e_nosignature};
    }
}

// The bytes a code signature is about, for OpenSSL to read.
using content_opener = std::function<detail::bio_ptr()>;

// A signature that cannot be opened as a detached message likewise counts as no signature.
crypto_message opened(octet_buffer const& signature) {
    try {
        return crypto_message::open(signature.span(), cmsg_detached_flag, 0);
    } catch (winapi_error const&) {
        throw trust_failure{error_code::trust_e_nosignature};
    }
}

// Checks that the signature covers the content; returns the message, parsed.
detail::cms_ptr check_signature(content_opener const& open_content, crypto_message const& message) {
    // The encoded message is parsed again by OpenSSL so that CMS_verify can check it against the
    // content.
    auto const content_info = message.parameter(cmsg_encoded_message, 0);
    unsigned char const* cursor = content_info.data();
    detail::cms_ptr cms{
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(content_info.size()))};
    // A null content BIO, from an unopenable file or content over INT_MAX, ends in the same
    // bad-digest failure as a signature that does not match.
    detail::bio_ptr const content = open_content();
    // CMS_NO_SIGNER_CERT_VERIFY leaves chain building to check_chain, which uses the user's stores
    // at the chosen time. CMS_BINARY keeps the content bytes untranslated.
    if (!cms || !content ||
        CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                   CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY | CMS_DETACHED) != 1) {
        // The queued OpenSSL errors are taken here so they do not linger for a later call. The
        // thrown code does not say which part failed.
        detail::take_openssl_errors();
        throw trust_failure{error_code::trust_e_bad_digest};
    }
    return cms;
}

// The time the signer's timestamp proves the signature existed at, when it carries one that
// holds and whose authority chains to a certificate the user trusts at that time.
std::optional<time_point> trusted_timestamp_time(CMS_ContentInfo* cms) {
    STACK_OF(CMS_SignerInfo)* const signers = CMS_get0_SignerInfos(cms);
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) < 1) {
        return std::nullopt;
    }
    // Only the first signer's timestamp is considered.
    auto const stamp = embedded_timestamp(sk_CMS_SignerInfo_value(signers, 0));
    // An absent or invalid timestamp, or one without its authority's certificate, gives no time,
    // so the signer is then judged at now.
    if (!stamp || !stamp->valid || !stamp->tsa_certificate) {
        return std::nullopt;
    }
    auto const when = time_point_of(stamp->time);
    auto const carried = stamp->token_certificates ? stamp->token_certificates->certificates()
                                                   : std::vector<certificate>{};
    // The authority's chain is built at the timestamp's own time, with the certificates the token
    // carries. A time with no calendar form, or any chain error, also gives no time.
    if (!when || chain_error_at(*stamp->tsa_certificate, *when, carried) != X509_V_OK) {
        return std::nullopt;
    }
    return when;
}

// Builds the signer's chain to a certificate the user trusts, as at `when`.
void check_chain(certificate const& signer, time_point when,
                 std::vector<certificate> const& carried) {
    int const error = chain_error_at(signer, when, carried);
    if (error != X509_V_OK) {
        // For example, a signer certificate past its validity, with no trusted timestamp, is
        // checked at now and yields CERT_E_EXPIRED. Every other chain error is reported as an
        // untrusted root.
        throw trust_failure{error == X509_V_ERR_CERT_HAS_EXPIRED ||
                                    error == X509_V_ERR_CERT_NOT_YET_VALID
                                ? error_code::cert_e_expired
                                : error_code::cert_e_untrusted_root};
    }
}

time_point now() {
    // Truncated to whole seconds.
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool verify_trust_of(std::filesystem::path const& file, content_opener const& open_content,
                     bool quiet) {
    std::uint32_t failure = error_code::success;
    try {
        auto const message = opened(read_signature(file));
        auto const signer = message.signer_certificate();
        auto const cms = check_signature(open_content, message);
        check_chain(signer, trusted_timestamp_time(cms.get()).value_or(now()),
                    message.message_certificates().certificates());
        // Usage is checked last, so a signature that fails an earlier step reports that failure
        // instead.
        if (!signer.has_usage(code_signing_usage)) {
            throw trust_failure{error_code::cert_e_wrong_usage};
        }
        return true;
    } catch (trust_failure const& reason) {
        failure = reason.code;
    } catch (winapi_error const& error) {
        failure = error.code();
    }
    if (quiet) {
        return false;
    }
    // trust_failure codes and a platform error's own code all end here under the one message.
    throw winapi_error{localisation::translate(error_verifying), failure};
}

} // namespace

// Appends to the whole name: "a.dll" gives "a.dll.p7s", not "a.p7s".
std::filesystem::path code_signature_file(std::filesystem::path const& file) {
    auto name = file;
    name += ".p7s";
    return name;
}

bool verify_trust(std::filesystem::path const& file, bool quiet) {
    // The lambda opens the file anew, so the bytes verified are those on disk at verification
    // time.
    return verify_trust_of(
        file, [&file] { return detail::bio_ptr{BIO_new_file(file.c_str(), "rb")}; }, quiet);
}

bool verify_trust(std::filesystem::path const& file, std::span<std::uint8_t const> content,
                  bool quiet) {
    // content is captured as a span, so its bytes must stay alive until verify_trust_of returns.
    return verify_trust_of(
        file,
        [content] {
            // A memory BIO takes an int length; larger content cannot be checked this way.
            return detail::bio_ptr{
                content.size() > INT_MAX
                    ? nullptr
                    : BIO_new_mem_buf(content.data(), static_cast<int>(content.size()))};
        },
        quiet);
}

bool accept_plugin(std::filesystem::path const& file) {
    // The code signature is tried only when the publisher approval does not hold. With quiet
    // false, a failure raises rather than returning false.
    return publisher_auth::authenticate(file, false) || verify_trust(file, false);
}

} // namespace talvora::pki

#include "talvora/pki/wintrust.hpp"

#include "talvora/data/file.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_cms_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/publisher_auth.hpp"

#include <cerrno>

namespace talvora::pki {
namespace {

constexpr catalogue_message error_verifying{109, L"Error verifying signature"};
constexpr char const* code_signing_usage = "1.3.6.1.5.5.7.3.3";
constexpr std::size_t max_signature_file = 4u << 20;

struct trust_failure {
    std::uint32_t code;
};

octet_buffer read_signature(std::filesystem::path const& file) {
    try {
        return data::read_small_file(code_signature_file(file), max_signature_file);
    } catch (winapi_error const&) {
        throw trust_failure{error_code::trust_e_nosignature};
    }
}

// Checks that the signature covers the file's bytes, streamed from disk; returns the signer.
certificate check_signature(std::filesystem::path const& file, octet_buffer const& signature) {
    crypto_message message = [&] {
        try {
            return crypto_message::open(signature.span(), cmsg_detached_flag, 0);
        } catch (winapi_error const&) {
            throw trust_failure{error_code::trust_e_nosignature};
        }
    }();
    auto const signer = message.signer_certificate();
    auto const content_info = message.parameter(cmsg_encoded_message, 0);
    unsigned char const* cursor = content_info.data();
    detail::cms_ptr const cms{
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(content_info.size()))};
    detail::bio_ptr const content{BIO_new_file(file.c_str(), "rb")};
    if (!cms || !content ||
        CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                   CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY | CMS_DETACHED) != 1) {
        detail::take_openssl_errors();
        throw trust_failure{error_code::trust_e_bad_digest};
    }
    return signer;
}

detail::x509_stack_ptr stack_of(std::vector<certificate> const& certificates) {
    detail::x509_stack_ptr stack{sk_X509_new_null()};
    for (auto const& cert : certificates) {
        if (!stack || !detail::push(stack.get(), detail::new_reference(cert.x509()))) {
            throw trust_failure{error_code::not_enough_memory};
        }
    }
    return stack;
}

// Builds the signer's chain to a certificate the user trusts.
void check_chain(certificate const& signer, std::vector<certificate> const& carried) {
    detail::x509_store_ptr const trusted{X509_STORE_new()};
    for (auto const* anchors : {L"ROOT", L"Trust"}) {
        for (auto const& cert : cert_store::open_system(anchors).certificates()) {
            X509_STORE_add_cert(trusted.get(), const_cast<X509*>(cert.x509()));
        }
    }
    X509_STORE_set_flags(trusted.get(), X509_V_FLAG_PARTIAL_CHAIN);
    auto intermediates = cert_store::open_system(L"CA").certificates();
    intermediates.insert(intermediates.end(), carried.begin(), carried.end());
    auto const untrusted = stack_of(intermediates);

    detail::x509_store_ctx_ptr const context{X509_STORE_CTX_new()};
    if (!context || X509_STORE_CTX_init(context.get(), trusted.get(),
                                        const_cast<X509*>(signer.x509()), untrusted.get()) != 1) {
        throw trust_failure{error_code::not_enough_memory};
    }
    if (X509_verify_cert(context.get()) != 1) {
        int const error = X509_STORE_CTX_get_error(context.get());
        detail::take_openssl_errors();
        throw trust_failure{error == X509_V_ERR_CERT_HAS_EXPIRED ||
                                    error == X509_V_ERR_CERT_NOT_YET_VALID
                                ? error_code::cert_e_expired
                                : error_code::cert_e_untrusted_root};
    }
}

} // namespace

std::filesystem::path code_signature_file(std::filesystem::path const& file) {
    auto name = file;
    name += ".p7s";
    return name;
}

bool verify_trust(std::filesystem::path const& file, bool quiet) {
    std::uint32_t failure = error_code::success;
    try {
        auto const signature = read_signature(file);
        auto const signer = check_signature(file, signature);
        auto const message = crypto_message::open(signature.span(), cmsg_detached_flag, 0);
        check_chain(signer, message.message_certificates().certificates());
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
    throw winapi_error{translate(error_verifying), failure};
}

bool accept_plugin(std::filesystem::path const& file) {
    return publisher_auth::authenticate(file, false) || verify_trust(file, false);
}

} // namespace talvora::pki

/*
 * Test helpers for code that holds keys: answering_prompt installs a passphrase prompt that
 * replays queued answers and records each request, and puts the previous prompt back when
 * destroyed, while signs_verifiably signs a fixed text with the context's key through sign_data
 * and checks the result with the certificate's public key through verifies.
 */
#include "support/token_checks.hpp"

#include "talvora/detail/openssl_evp_handles.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvora::testing {
namespace {

std::optional<std::vector<unsigned char>> sign_data(EVP_PKEY const& key, std::string const& data) {
    detail::evp_md_ctx_ptr const context{EVP_MD_CTX_new()};
    auto const* bytes = reinterpret_cast<unsigned char const*>(data.data());
    std::size_t length = 0;
    // The first EVP_DigestSign call, with a null buffer, only reports the maximum signature length
    // so the vector can be sized.
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr,
                           const_cast<EVP_PKEY*>(&key)) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, bytes, data.size()) != 1) {
        return std::nullopt;
    }
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, bytes, data.size()) != 1) {
        return std::nullopt;
    }
    // The second call can write fewer octets than the first reported, so the vector is cut to the
    // length actually written.
    signature.resize(length);
    return signature;
}

bool verifies(pki::certificate const& cert, std::string const& data,
              std::vector<unsigned char> const& signature) {
    detail::evp_md_ctx_ptr const context{EVP_MD_CTX_new()};
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr,
                                X509_get0_pubkey(cert.x509())) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<unsigned char const*>(data.data()), data.size()) == 1;
}

} // namespace

answering_prompt::answering_prompt() {
    // The lambda captures this, so the installed prompt is only usable while this object lives;
    // the destructor puts back the prompt that was in place before.
    previous_ = pki::set_passphrase_prompt(
        [this](pki::passphrase_request const& request, utils::secret_buffer& answer) {
            asked.push_back(request);
            if (answers.empty()) {
                return false;
            }
            // The front answer is removed whether or not assign accepted it, so a refused answer
            // is never offered twice.
            bool const given = answer.assign(answers.front());
            answers.pop_front();
            return given;
        });
}

answering_prompt::~answering_prompt() {
    pki::set_passphrase_prompt(previous_);
}

bool signs_verifiably(pki::csp const& context, pki::certificate const& cert) {
    auto const& key = context.info().signing_key;
    std::string const data = "the document";
    // A context without a signing key yields no signature, and so false.
    auto const signature = key ? sign_data(*key, data) : std::nullopt;
    return signature && verifies(cert, data, *signature);
}

} // namespace talvora::testing

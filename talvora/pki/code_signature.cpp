/*
 * Signs files with a detached CMS signature written beside them. A code_signer checks the
 * certificate's code-signing usage and takes its private key and chain once, when it is built.
 * Each sign call then hashes the file, builds the signature over that digest, adds a timestamp
 * when there is an authority, and writes the result through a replacement file that is committed
 * last. Failures are reported with the fixed messages defined here.
 */
#include "talvora/pki/code_signature.hpp"

#include "talvora/data/replacement_file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/utils/document_hash.hpp"

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message no_code_signing_usage{
    localisation::uncatalogued,
    L"The certificate cannot sign code: it does not have the code-signing usage."};
constexpr localisation::catalogue_message error_creating_signature{
    localisation::uncatalogued, L"Error creating code signature"};
constexpr localisation::catalogue_message error_encoding_attribute{localisation::uncatalogued,
                                                                   L"Error encoding ASN attribute"};
constexpr localisation::catalogue_message error_opening{{.sorvane = 85, .dormisk = 158},
                                                        L"Error opening file"};

// The signing-time and timestamp attributes share one message, so a failure in either reads "Error
// encoding ASN attribute".
cms_signature_messages const code_signature_messages{
    .creating = error_creating_signature,
    .signing_time = error_encoding_attribute,
    .timestamp_attr = error_encoding_attribute,
};

signing_identity identity_of(certificate const& signer) {
    // Checked before the key is taken, so a certificate without the usage is refused before any
    // passphrase or PIN is asked for.
    require_code_signing_usage(signer);
    auto key = signer.context(false, true);
    return {signer, std::move(key), certificate_chain(signer)};
}

} // namespace

void require_code_signing_usage(certificate const& cert) {
    if (!cert.has_usage(code_signing_usage)) {
        throw winapi_error{localisation::translate(no_code_signing_usage),
                           error_code::cert_e_wrong_usage};
    }
}

code_signer::code_signer(code_signing_choices const& choices)
    : signer_{identity_of(choices.signer)}, digest_{choices.digest},
      authority_{choices.tsa_url.empty() ? nullptr
                                         : std::make_unique<timestamp_client>(
                                               choices.tsa_url, choices.tsa_client_certificate)} {}

void code_signer::sign(std::filesystem::path const& file) const {
    // The file is hashed with the algorithm of the chosen signature digest, and reading its value
    // finishes that hash.
    auto const content_digest = value(hash_document(acquire(), hash_algorithm_of(digest_), file));
    auto signature = detached_signature(signer_, digest_, content_digest, code_signature_messages);
    if (authority_) {
        signature = with_timestamp(signature, digest_, *authority_, code_signature_messages);
    }
    // The output is opened only after the signature and its timestamp exist, so a signing or
    // authority failure never touches the output path.
    data::replacement_file output{code_signature_file(file), error_opening};
    output.write(signature.span());
    output.commit();
}

} // namespace talvora::pki

/*
 * Holds the wizard's choices and derives from them the summary for the last page and the
 * code_signing_choices returned on Finish. The certificate starts as the request's preselected one
 * and is checked for code-signing usage on demand. timestamp() holds only when an authority URL is
 * configured, so without one both the summary and the choices drop the authority and its client
 * certificate.
 */
#include "talvora/gui/signing_wizard_model.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

namespace talvora::gui {
namespace {

using localisation::catalogue_message;
using localisation::translate;
using localisation::uncatalogued;

constexpr catalogue_message file_caption{uncatalogued, L"File: "};
constexpr catalogue_message signature_file_caption{uncatalogued, L"Signature file: "};
constexpr catalogue_message signer_caption{uncatalogued, L"Signer: "};
constexpr catalogue_message thumbprint_caption{uncatalogued, L"Thumbprint: "};
constexpr catalogue_message digest_caption{uncatalogued, L"Digest: "};
constexpr catalogue_message timestamp_caption{uncatalogued, L"Timestamp: "};
constexpr catalogue_message no_timestamp{uncatalogued, L"None"};

} // namespace

signing_wizard_model::signing_wizard_model(pki::signing_wizard_request request,
                                           std::wstring tsa_url,
                                           std::optional<pki::certificate> tsa_client)
    : request_{std::move(request)}, certificate_{request_.preselected},
      tsa_url_{std::move(tsa_url)}, tsa_client_{std::move(tsa_client)} {}

std::filesystem::path signing_wizard_model::signature_file() const {
    return pki::code_signature_file(request_.file);
}

std::wstring signing_wizard_model::certificate_problem() const {
    // The refusal's message is returned as text; any other exception propagates.
    try {
        pki::require_code_signing_usage(certificate_);
        return {};
    } catch (winapi_error const& refused) {
        return refused.message();
    }
}

std::vector<std::pair<std::wstring, std::wstring>> signing_wizard_model::summary() const {
    // Pairs follow the page order: file, signature file, signer, thumbprint, digest, timestamp.
    return {
        {translate(file_caption), request_.file.wstring()},
        {translate(signature_file_caption), signature_file().wstring()},
        {translate(signer_caption), certificate_.name(pki::name_kind::display)},
        {translate(thumbprint_caption), certificate_.thumbprint()},
        {translate(digest_caption), digest_name(digest_)},
        {translate(timestamp_caption), timestamp() ? tsa_url_ : translate(no_timestamp)},
    };
}

pki::code_signing_choices signing_wizard_model::choices() const {
    // Raises before any choices are built, so a problem certificate never reaches the signer.
    pki::require_code_signing_usage(certificate_);
    // URL and client certificate go together: an empty URL and no client whenever there is no
    // timestamp.
    return {certificate_, digest_, timestamp() ? tsa_url_ : std::wstring{},
            timestamp() ? tsa_client_ : std::nullopt};
}

std::wstring digest_name(pki::signature_digest digest) {
    switch (digest) {
    case pki::signature_digest::sha1:
        return L"SHA-1";
    case pki::signature_digest::sha256:
        return L"SHA-256";
    }
    // Reached only for a value outside the two cases, which gets an empty name.
    return {};
}

} // namespace talvora::gui

/*
 * Finds certificates in the "My" store by thumbprint, both for signing and for HTTPS client
 * authentication. The thumbprint is taken from the command line first and from the program
 * settings otherwise.
 */
#include "cli/certificates.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"

namespace talvora::cli {
namespace {

std::optional<pki::certificate> find_in_my(std::wstring_view thumbprint) {
    return pki::cert_store::open_system(L"My").find(thumbprint);
}

} // namespace

std::wstring normalised_thumbprint(std::string_view given) {
    std::wstring id;
    for (char const c : given) {
        // Drops ':' and ' ' and upper-cases only a to f; every other character passes through, so
        // "ab:cd 01" becomes L"ABCD01".
        if (c == ':' || c == ' ') {
            continue;
        }
        id.push_back(static_cast<wchar_t>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c));
    }
    return id;
}

pki::certificate my_certificate(std::wstring_view thumbprint) {
    if (auto cert = find_in_my(thumbprint)) {
        return std::move(*cert);
    }
    throw winapi_error{L"Certificate not found", error_code::crypt_e_not_found};
}

signer signer_certificate(parsed_arguments const& arguments,
                          registry::program_settings const& settings) {
    std::wstring thumbprint;
    if (auto const given = arguments.value("cert")) {
        thumbprint = normalised_thumbprint(*given);
    } else {
        // The stored hash is wide. It goes through UTF-8 so that the same routine normalises it as
        // a typed thumbprint.
        thumbprint =
            normalised_thumbprint(text::wide_to_utf8_lenient(settings.preselected_cert_hash()));
    }
    // Also reached when the settings hold nothing but colons or spaces.
    if (thumbprint.empty()) {
        throw usage_error{
            "no signer certificate: give --cert THUMBPRINT or set PreSelectedCertHash"};
    }
    auto cert = my_certificate(thumbprint);
    // The key is held in the returned signer next to its certificate.
    auto key = cert.context(false, true);
    return {std::move(cert), std::move(key)};
}

std::optional<pki::certificate> client_certificate(parsed_arguments const& arguments,
                                                   registry::program_settings const& settings,
                                                   std::optional<std::wstring> fallback) {
    if (auto const given = arguments.value("auth-cert")) {
        // Unlike the candidates below, an explicit thumbprint that finds nothing throws.
        return my_certificate(normalised_thumbprint(*given));
    }
    // The settings come first, then the fallback. The first one that names a certificate in "My"
    // wins, and empty or absent candidates are skipped.
    for (auto const& candidate :
         {std::optional{settings.preselected_auth_cert_hash()}, std::move(fallback)}) {
        if (!candidate || candidate->empty()) {
            continue;
        }
        if (auto cert = find_in_my(normalised_thumbprint(text::wide_to_utf8_lenient(*candidate)))) {
            return cert;
        }
    }
    return std::nullopt;
}

} // namespace talvora::cli

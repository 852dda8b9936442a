/*
 * Answers whether a certificate was revoked at a given moment, using only the revocation list
 * files in the store's "CRL" folder. revocation_status lists those files first. It then searches
 * the user's stores for an issuer whose key verifies the certificate and keeps the lists that name
 * that issuer and carry its signature. Of those, it picks the list in force with the latest
 * lastUpdate and looks up the serial. Any exception ends as undetermined.
 */
#include "talvora/pki/revocation.hpp"

#include "talvora/data/file.hpp"
#include "talvora/detail/openssl_asn1_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/store_folders.hpp"

#include <ctime>
#include <optional>
#include <vector>

#include <openssl/x509v3.h>

namespace talvora::pki {
namespace {

constexpr std::size_t max_crl_file = 64u << 20;

// The first candidate that both names the certificate as issued by it and whose public key
// verifies the certificate's signature; a matching name alone is not enough.
std::optional<certificate> issuer_of(X509 const& x509) {
    for (auto const& candidate : all_user_stores()) {
        // The OpenSSL calls take non-const pointers.
        auto* const issuer = const_cast<X509*>(candidate.x509());
        if (X509_check_issued(issuer, const_cast<X509*>(&x509)) == X509_V_OK &&
            X509_verify(const_cast<X509*>(&x509), X509_get0_pubkey(issuer)) == 1) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The revocation list files of the store. Without one there is no need to look for the
// issuer, which means reading every certificate of every store, the system's included.
std::vector<std::filesystem::path> stored_list_files() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A missing or unreadable folder sets `error` instead of throwing, which leaves the list
    // empty.
    std::filesystem::directory_iterator it{store_folders::folder(L"CRL"), error};
    // An error while iterating ends the loop but keeps the files found so far.
    for (std::filesystem::directory_iterator const end; !error && it != end; it.increment(error)) {
        // The extension is compared exactly, so "list.CRL" is skipped.
        if (it->path().extension() == ".crl") {
            files.push_back(it->path());
        }
    }
    return files;
}

// Of the store's revocation lists, those that the issuer signed.
std::vector<detail::x509_crl_ptr> lists_signed_by(std::vector<std::filesystem::path> const& files,
                                                  X509 const& issuer) {
    std::vector<detail::x509_crl_ptr> lists;
    for (auto const& file : files) {
        try {
            // A file that cannot be parsed gives a null crl and is skipped like one from another
            // issuer.
            auto const der = data::read_small_file(file, max_crl_file);
            unsigned char const* cursor = der.data();
            detail::x509_crl_ptr crl{d2i_X509_CRL(nullptr, &cursor, static_cast<long>(der.size()))};
            if (crl &&
                X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(&issuer)) ==
                    0 &&
                X509_CRL_verify(crl.get(), X509_get0_pubkey(&issuer)) == 1) {
                lists.push_back(std::move(crl));
            }
        } catch (winapi_error const&) {
            // an unreadable file tells nothing
        }
    }
    // Failed parses and verifications leave entries on OpenSSL's error queue; they are cleared so
    // they do not show up in later checks.
    detail::take_openssl_errors();
    return lists;
}

// A list speaks for every moment up to its next update; one issued after the moment still
// tells whether the certificate had been revoked by then.
bool in_force(X509_CRL* crl, std::time_t when) {
    ASN1_TIME const* const next = X509_CRL_get0_nextUpdate(crl);
    // With no nextUpdate a list never expires; otherwise its nextUpdate must come after the
    // moment.
    return next == nullptr || X509_cmp_time(next, &when) >= 0;
}

certificate_status status_for_reason(X509_REVOKED* entry) {
    int critical = 0;
    detail::asn1_enumerated_ptr const reason{static_cast<ASN1_ENUMERATED*>(
        X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, &critical, nullptr))};
    if (!reason) {
        return certificate_status::revoked_unspecified;
    }
    switch (ASN1_ENUMERATED_get(reason.get())) {
    case CRL_REASON_UNSPECIFIED:
        return certificate_status::revoked_unspecified;
    case CRL_REASON_KEY_COMPROMISE:
        return certificate_status::revoked_key_compromise;
    case CRL_REASON_CA_COMPROMISE:
        return certificate_status::revoked_ca_compromise;
    case CRL_REASON_AFFILIATION_CHANGED:
        return certificate_status::revoked_affiliation_changed;
    case CRL_REASON_SUPERSEDED:
        return certificate_status::revoked_superseded;
    case CRL_REASON_CESSATION_OF_OPERATION:
        return certificate_status::revoked_cessation_of_operation;
    case CRL_REASON_CERTIFICATE_HOLD:
        return certificate_status::revoked_certificate_hold;
    // Reason codes with no status of their own cannot be reported as a revocation.
    default:
        return certificate_status::undetermined;
    }
}

} // namespace

// noexcept holds because the try block catches everything.
certificate_status revocation_status(X509 const& x509, time_point when) noexcept {
    try {
        auto const files = stored_list_files();
        if (files.empty()) {
            return certificate_status::undetermined;
        }
        auto const issuer = issuer_of(x509);
        if (!issuer) {
            return certificate_status::undetermined;
        }
        auto const lists = lists_signed_by(files, *issuer->x509());
        if (lists.empty()) {
            return certificate_status::undetermined;
        }
        std::time_t moment = std::chrono::system_clock::to_time_t(when);
        X509_CRL* current = nullptr;
        // Example: list A was issued on 1 March with its next update on 8 March, and list B on 5
        // March with its next update on 12 March. At 6 March both are in force and B, the later,
        // wins. At 10 March only B is in force. At 13 March neither is, which gives
        // revocation_offline.
        for (auto const& crl : lists) {
            if (in_force(crl.get(), moment) &&
                (current == nullptr || ASN1_TIME_compare(X509_CRL_get0_lastUpdate(crl.get()),
                                                         X509_CRL_get0_lastUpdate(current)) > 0)) {
                current = crl.get();
            }
        }
        if (current == nullptr) {
            // Lists from the issuer exist but all have expired at the moment, which is reported
            // apart from undetermined.
            return certificate_status::revocation_offline;
        }
        X509_REVOKED* entry = nullptr;
        // An entry counts only if its revocation date is at or before the moment; a certificate
        // revoked later was still valid then.
        if (X509_CRL_get0_by_serial(current, &entry,
                                    X509_get0_serialNumber(const_cast<X509*>(&x509))) == 1 &&
            X509_cmp_time(X509_REVOKED_get0_revocationDate(entry), &moment) <= 0) {
            return status_for_reason(entry);
        }
        return certificate_status::valid;
    } catch (...) {
        // The status is an answer for the user, never a failure: what cannot be checked is
        // undetermined.
        detail::take_openssl_errors();
        // Clears the error queue so an exception thrown partway through leaves nothing queued.
        return certificate_status::undetermined;
    }
}

} // namespace talvora::pki

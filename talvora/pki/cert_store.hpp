#pragma once

#include "talvora/pki/certificate.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::pki {

// Where a store's certificates are kept.
struct store_location {
    std::wstring name;             // canonical: "My", "ROOT", "CA", "Trust"
    std::filesystem::path folder;  // one DER file per certificate; empty for a store in memory
    bool includes_system_roots;    // "ROOT" also lists the system's trusted roots, read-only
    std::vector<certificate> held; // the certificates of a store in memory
};
using cert_store_holder = std::shared_ptr<store_location const>;

// One of the user's certificate stores: "My" (own certificates and their keys), "ROOT",
// "CA" and "Trust". Store names compare without regard to case.
class cert_store {
public:
    // "Error opening certificate store" (code 123) for a name that is no store.
    static cert_store open_system(std::wstring_view name);

    // A read-only store of the given certificates (those a message carries, say).
    static cert_store in_memory(std::wstring name, std::vector<certificate> certificates);

    explicit cert_store(cert_store_holder location) : location_{std::move(location)} {}

    std::wstring const& name() const noexcept { return location_->name; }

    // Every readable certificate; damaged or foreign files in the folder are skipped. A store
    // whose folder does not exist yet is empty; one whose folder cannot be read fails with
    // "Error opening certificate store", the folder named in the details.
    std::vector<certificate> certificates() const;
    std::optional<certificate> find(std::wstring_view thumbprint) const;

    // Adds the certificate (a copy of it is kept). "Error importing certificate".
    void add(certificate const& cert) const;

    // Removes the certificate and, from "My", its private key. The system's roots cannot be
    // removed. "Error removing certificate".
    void remove(std::wstring_view thumbprint) const;

private:
    cert_store_holder location_;
};

// The certificates of all the user's stores; stores that cannot be read are skipped.
std::vector<certificate> all_user_stores();

// Adds a certificate to a store without asking anything.
void import(cert_store const& store, certificate const& cert);

// Imports a PKCS#12 file: the certificate with its key into "My" (the key encrypted with
// `key_passphrase`, its friendly name kept), the other certificates into "ROOT" when
// self-signed, else "CA". Returns the certificate put into "My". "Error importing
// certificate": code 86 when the file's password is wrong, NTE_NO_KEY when the file holds
// no private key, CRYPT_E_NOT_FOUND when it holds no certificate of its key, each with a
// sentence that says so. The process is protected as utils::protect_key_material says
// from then on.
certificate import_pkcs12(std::filesystem::path const& file, std::string_view password,
                          std::string_view key_passphrase);

// Imports every certificate of a PEM or DER file into a store.
std::vector<certificate> import_certificate_file(cert_store const& store,
                                                 std::filesystem::path const& file);

// Imports a certificate revocation list (PEM or DER) into the "CRL" store.
void import_crl_file(std::filesystem::path const& file);

enum class export_format { der, pem };
// Writes the certificate to a file. "Error exporting certificate".
void export_certificate(certificate const& cert, std::filesystem::path const& file,
                        export_format format);

// What the user is asked to choose a certificate for. Every field may stay empty.
struct certificate_request {
    std::wstring title{};       // what the question is called (a dialog's title)
    std::wstring purpose{};     // what the chosen certificate will do, told to the user
    std::wstring preselected{}; // thumbprint of the certificate offered first
};

// Lets the user choose a certificate of a store; empty when the user cancels. Each program
// installs its own (a dialog, or a choice on the command line).
using certificate_selector = std::function<std::optional<certificate>(
    cert_store const& store, certificate_request const& request)>;
certificate_selector set_certificate_selector(certificate_selector selector);

// The certificate the user chose. "Error getting certificate from user" with code 1223
// when the user cancels or no selector is installed.
certificate select_from(cert_store const& store, certificate_request const& request = {});

} // namespace talvora::pki

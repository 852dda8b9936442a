/*
 * Keeps the user's certificate stores as folders of DER files, each named by its certificate's
 * uppercase SHA-1 thumbprint with ".cer", plus an optional ".name" file holding a friendly name.
 * Listing a store gathers its in-memory certificates, then the folder's, then for "My" the token
 * certificates and for "ROOT" the system bundle. Folder listings go through one process-wide cache
 * checked against a stat stamp, so a folder is read again only when it changed. Imports parse with
 * OpenSSL and write through replacement files; a PKCS#12 import stores the key before adding the
 * certificate to "My" and its chain to "ROOT" or "CA". Choosing a certificate goes through a
 * process-wide hook that each program installs.
 */
#include "talvora/pki/cert_store.hpp"

#include "talvora/data/file.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_crypto_handles.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/detail/openssl_pkcs_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/file_details.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/pki/key_derivation_limits.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/store_folders.hpp"
#include "talvora/pki/tokens/token_certificates.hpp"
#include "talvora/process_hook.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/hex.hpp"
#include "talvora/utils/secret_buffer.hpp"
#include "talvora/utils/secret_protection.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include <openssl/pem.h>

namespace talvora::pki {
namespace {

// Each message pairs a catalogue entry, or none, with its English wording; localisation::translate
// turns it into the text an error carries.
constexpr localisation::catalogue_message error_getting_from_user{
    {.sorvane = 70}, L"Error getting certificate from user"};
constexpr localisation::catalogue_message error_importing{{.sorvane = 72},
                                                          L"Error importing certificate"};
constexpr localisation::catalogue_message error_opening_store{{.sorvane = 74},
                                                              L"Error opening certificate store"};
constexpr localisation::catalogue_message error_removing{localisation::uncatalogued,
                                                         L"Error removing certificate"};
// The "%s" is filled in by hand with the token's label in refuse_token_removal, not by a
// formatting call.
constexpr localisation::catalogue_message kept_on_token{
    localisation::uncatalogued,
    L"The certificate is kept on the token \"%s\" with its key; remove it with the token's tools."};
constexpr localisation::catalogue_message error_exporting{localisation::uncatalogued,
                                                          L"Error exporting certificate"};
constexpr localisation::catalogue_message wrong_pkcs12_password{
    localisation::uncatalogued, L"The password of the PKCS#12 file is not correct."};
constexpr localisation::catalogue_message derivation_too_costly{
    localisation::uncatalogued,
    L"The PKCS#12 file asks for more key derivation work than any file in use does."};
constexpr localisation::catalogue_message pkcs12_without_key{
    localisation::uncatalogued, L"The PKCS#12 file holds no private key."};
constexpr localisation::catalogue_message pkcs12_without_certificate{
    localisation::uncatalogued, L"The PKCS#12 file holds no certificate of its private key."};

// No certificate, list or PKCS#12 file of the user comes anywhere near this.
constexpr std::size_t max_credential_file = 16u << 20;

// Builds the name a certificate has in a store folder: the thumbprint in UTF-8 followed by the
// extension, so 40 hex digits and then ".cer" or ".name".
std::string thumbprint_file(std::wstring_view thumbprint, char const* extension) {
    return utils::wide_to_utf8(thumbprint) + extension;
}

// Only 40 uppercase hex digits pass, the form certificate::thumbprint gives; a file named in
// lowercase is never listed, even when it holds a valid certificate.
bool is_thumbprint(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// A view of the string's bytes, with no copy; it is valid only while the string lives unchanged.
std::span<std::uint8_t const> bytes_of(std::string const& text) {
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

// Commit is the last step, so a write that throws never reaches it.
void write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes,
                localisation::catalogue_message const& failure) {
    data::replacement_file file{path, failure};
    file.write(bytes);
    file.commit();
}

// Any winapi_error from reading the name file (read up to 4096 bytes) gives an empty friendly
// name, so a certificate never fails to list because of its name file.
std::wstring friendly_name_in(std::filesystem::path const& folder, std::string const& stem) {
    try {
        auto const text = data::read_small_file(folder / (stem + ".name"), 4096);
        return text::utf8_to_wide_lenient(text.as_chars());
    } catch (winapi_error const&) {
        return {};
    }
}

// What says a file or folder is still the one seen before: replacing, adding or removing a
// file of a folder changes the folder's modification time.
struct file_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    // Seconds and nanoseconds are kept together, so two changes within one second still differ on
    // a file system that keeps sub-second times.
    std::int64_t modified_seconds = 0;
    long modified_nanoseconds = 0;
    off_t size = 0;

    // Any field that differs, a new inode after a file is replaced included, counts as a change.
    bool operator==(file_stamp const&) const = default;
};

// stat follows symbolic links; any failure, such as a missing path or no permission, gives no
// stamp.
std::optional<file_stamp> stamp_of(std::filesystem::path const& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return file_stamp{status.st_dev, status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
                      status.st_size};
}

// A change made within the same tick of the file system's clock as the last look may leave
// the time as it was; a folder changed this recently is listed again each time.
bool settled(file_stamp const& stamp) {
    // For example, a folder last modified at second 100 counts as settled from second 102 on; at
    // second 101 it is listed afresh and not cached.
    constexpr std::int64_t clock_tick_margin = 2; // seconds, coarser than any file system's
    return std::time(nullptr) - stamp.modified_seconds >= clock_tick_margin;
}

// A store folder as last listed: its certificates, each with the stamp of its file.
struct folder_listing {
    // The stamp of the folder itself, compared before any of its files is looked at.
    file_stamp folder;
    // Keyed by full path, so the certificates come out in file-name order; each entry keeps its
    // own file's stamp so that find_file can reuse it file by file.
    std::map<std::filesystem::path, std::pair<file_stamp, certificate>> files;
};

// Store folders as last listed, so that verifying a batch looks into each store's folder
// only when it changed: listing it and reading its files costs far more than the checks.
class listed_folders {
public:
    // The listing of the folder while it is still as stamped.
    std::optional<std::vector<certificate>> find(std::filesystem::path const& folder,
                                                 file_stamp const& stamp) {
        std::scoped_lock lock{mutex_};
        auto const found = listings_.find(folder);
        // A different folder stamp, from a file added, removed or replaced, makes the whole
        // listing unusable for this call.
        if (found == listings_.end() || found->second.folder != stamp) {
            return std::nullopt;
        }
        // The certificates are copied out, so the caller holds no reference into the map once the
        // lock is released.
        std::vector<certificate> certificates;
        for (auto const& [path, file] : found->second.files) {
            certificates.push_back(file.second);
        }
        return certificates;
    }

    // The certificate last read from the file, while the file is still as stamped.
    std::optional<certificate> find_file(std::filesystem::path const& folder,
                                         std::filesystem::path const& file,
                                         file_stamp const& stamp) {
        std::scoped_lock lock{mutex_};
        auto const listing = listings_.find(folder);
        if (listing == listings_.end()) {
            return std::nullopt;
        }
        auto const found = listing->second.files.find(file);
        // Used while a changed folder is listed again: a file whose own stamp still matches is not
        // read or parsed again.
        if (found == listing->second.files.end() || found->second.first != stamp) {
            return std::nullopt;
        }
        return found->second.second;
    }

    // Replaces what was known of the folder: files no longer in it are forgotten.
    void keep(std::filesystem::path const& folder, folder_listing listing) {
        std::scoped_lock lock{mutex_};
        // The earlier listing is replaced whole, so files missing from the new one are dropped.
        listings_.insert_or_assign(folder, std::move(listing));
    }

private:
    std::mutex mutex_;
    std::map<std::filesystem::path, folder_listing> listings_;
};

listed_folders& store_listings() {
    // A function-local static: it is built once, thread-safely, and shared by every store in the
    // process.
    static listed_folders instance;
    return instance;
}

// A certificate file of a store folder, when it holds exactly the certificate its name says.
std::optional<certificate> read_certificate(std::filesystem::path const& folder,
                                            std::filesystem::directory_entry const& entry,
                                            std::optional<file_stamp> const& stamp) {
    auto const& path = entry.path();
    std::string const stem = path.stem().string();
    // The cheap checks of the name come before the check of the file's type.
    if (path.extension() != ".cer" || !is_thumbprint(stem) || !entry.is_regular_file()) {
        return std::nullopt;
    }
    try {
        // With no stamp, because stat failed, the cache is not consulted.
        auto const known = stamp ? store_listings().find_file(folder, path, *stamp) : std::nullopt;
        if (known) {
            // A cached certificate is wrapped again with a freshly read friendly name, because
            // changing the ".name" file leaves the ".cer" file's stamp as it was.
            return certificate{known->holder(), friendly_name_in(folder, stem)};
        }
        auto const der = data::read_small_file(path, max_credential_file);
        auto cert = certificate::from_der(der.span());
        // A file whose content hashes to another thumbprint than its name, renamed or damaged, is
        // skipped rather than listed under the wrong name.
        if (utils::wide_to_utf8(cert.thumbprint()) != stem) {
            return std::nullopt;
        }
        return certificate{cert.holder(), friendly_name_in(folder, stem)};
    } catch (winapi_error const&) {
        return std::nullopt;
    }
}

// A store folder that does not exist yet holds nothing; one that cannot be read (a file in
// its place, no permission) is an error rather than an empty store.
folder_listing list_folder(std::filesystem::path const& folder, file_stamp const& stamp) {
    folder_listing listing{stamp, {}};
    std::error_code error;
    // The loop stops at the first error, whether it comes from opening the folder or from moving
    // to the next entry.
    for (std::filesystem::directory_iterator it{folder, error}, end; !error && it != end;
         it.increment(error)) {
        auto const file_stamp = stamp_of(it->path());
        // A file is kept only when it has both a certificate and a stamp, because the cached entry
        // needs the stamp to be checked later.
        if (auto cert = read_certificate(folder, *it, file_stamp); cert && file_stamp) {
            listing.files.insert_or_assign(it->path(), std::pair{*file_stamp, std::move(*cert)});
        }
    }
    // An error met partway through the folder throws as well, so a listing is never returned cut
    // short.
    if (error && error != std::errc::no_such_file_or_directory) {
        auto const code = error_code_from_errno(error.value());
        throw winapi_error{localisation::translate(error_opening_store),
                           file_details(folder, system_error_text(code)), code};
    }
    return listing;
}

void append_folder(std::filesystem::path const& folder, std::vector<certificate>& out) {
    // stat is done before the cache is looked at, since the cache entry is only good while this
    // stamp matches.
    auto const stamp = stamp_of(folder);
    if (!stamp) {
        return; // no folder, nothing in it (a store nobody added to yet)
    }
    if (auto listed = store_listings().find(folder, *stamp)) {
        out.insert(out.end(), listed->begin(), listed->end());
        return;
    }
    auto listing = list_folder(folder, *stamp);
    for (auto const& [path, file] : listing.files) {
        out.push_back(file.second);
    }
    // Only a settled folder is cached, so a change in the same clock tick as the stamp cannot hide
    // behind an unchanged stamp.
    if (settled(*stamp)) {
        store_listings().keep(folder, std::move(listing));
    }
}

// The system's trusted roots, read once: the bundle only changes with system updates.
std::vector<certificate> const& system_roots() {
    static std::vector<certificate> const roots = [] {
        std::vector<certificate> found;
        // If the bundle cannot be opened, `in` is null and the loop never runs; since this is read
        // once, the process then has no system roots until it restarts.
        detail::bio_ptr const in{BIO_new_file(store_folders::system_bundle, "r")};
        while (in) {
            X509* const x509 = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
            if (x509 == nullptr) {
                break;
            }
            found.emplace_back(certificate_holder{detail::x509_ptr{x509}});
        }
        detail::take_openssl_errors(); // the end of the bundle reads as an error
        return found;
    }();
    return roots;
}

// The certificates of the tokens present, after those of the folder; one kept in both
// places is listed once.
void append_token_certificates(std::vector<certificate>& out) {
    // The folder's certificates come first in `out`, so when a certificate is both in the folder
    // and on a token, the folder's copy is the one listed.
    std::vector<std::wstring> listed;
    for (auto const& cert : out) {
        listed.push_back(cert.thumbprint());
    }
    for (auto& on_token : tokens::token_certificates()) {
        if (std::ranges::find(listed, on_token.cert.thumbprint()) == listed.end()) {
            out.push_back(std::move(on_token.cert));
        }
    }
}

// Refuses to remove a certificate that lives on a token: it goes with its key, which the
// token keeps.
void refuse_token_removal(std::wstring_view thumbprint) {
    if (auto const on_token = tokens::find_token_certificate(thumbprint)) {
        std::wstring details = localisation::translate(kept_on_token);
        // Only the first "%s" is replaced; a translation without one is used as it stands.
        if (auto const at = details.find(L"%s"); at != std::wstring::npos) {
            details.replace(at, 2, on_token->token_label);
        }
        throw winapi_error{localisation::translate(error_removing), std::move(details),
                           error_code::not_supported};
    }
}

cert_store_holder location_of(std::wstring const& canonical) {
    // Only "ROOT" takes in the system roots; the in-memory list stays empty because system stores
    // read from their folder.
    return std::make_shared<store_location const>(
        store_location{canonical, store_folders::folder(canonical), canonical == L"ROOT", {}});
}

// Every certificate of a PEM file, or the one certificate of a DER file.
std::vector<certificate> parse_certificates(octet_buffer const& content) {
    std::vector<certificate> found;
    // The PEM marker may be anywhere in the content; content without it is parsed as one DER
    // certificate, and errors from from_der propagate.
    if (content.as_chars().find("-----BEGIN") == std::string_view::npos) {
        found.push_back(certificate::from_der(content.span()));
        return found;
    }
    detail::bio_ptr const in{detail::check_openssl(
        BIO_new_mem_buf(content.data(), static_cast<int>(content.size())), error_importing)};
    // Reading stops at the first block that does not parse, keeping the certificates read before
    // it.
    while (X509* const x509 = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
        found.emplace_back(certificate_holder{detail::x509_ptr{x509}});
    }
    // Clears the error that OpenSSL queues when the reading ends, so it does not reach later
    // calls.
    detail::take_openssl_errors();
    // Content that has a marker but yields no certificate counts as an ASN.1 error.
    if (found.empty()) {
        throw winapi_error{localisation::translate(error_importing),
                           error_code::crypt_e_asn1_error};
    }
    return found;
}

bool is_self_signed(X509* x509) {
    // With 0 for the last argument, OpenSSL compares issuer and subject names and key identifiers
    // only, and does not check the signature.
    return X509_self_signed(x509, 0) == 1;
}

process_hook<certificate_selector>& installed_selector() {
    // One hook for the whole process, set by set_certificate_selector and read by select_from.
    static process_hook<certificate_selector> hook;
    return hook;
}

// An import of a PKCS#12 file refused for `why`.
[[noreturn]] void refuse_pkcs12(localisation::catalogue_message const& why, std::uint32_t code) {
    throw winapi_error{localisation::translate(error_importing), localisation::translate(why),
                       code};
}

} // namespace

cert_store cert_store::open_system(std::wstring_view name) {
    auto const canonical = store_folders::canonical_name(name);
    // "CRL" has a folder of its own but holds revocation lists rather than certificates, so it
    // cannot be opened as a store.
    if (!canonical || *canonical == L"CRL") {
        throw winapi_error{localisation::translate(error_opening_store), error_code::invalid_name};
    }
    return cert_store{location_of(*canonical)};
}

cert_store cert_store::in_memory(std::wstring name, std::vector<certificate> certificates) {
    // With no folder, add and remove throw not_supported, and no system roots or token
    // certificates are listed.
    return cert_store{std::make_shared<store_location const>(
        store_location{std::move(name), {}, false, std::move(certificates)})};
}

std::vector<certificate> cert_store::certificates() const {
    // The order is in-memory certificates, then the folder, then tokens, then system roots; find
    // returns the first match, so earlier sources win.
    std::vector<certificate> found = location_->held;
    if (!location_->folder.empty()) {
        append_folder(location_->folder, found);
    }
    // Token certificates join only a folder-backed "My"; an in-memory store named "My" gets none.
    if (location_->name == L"My" && !location_->folder.empty()) {
        append_token_certificates(found);
    }
    if (location_->includes_system_roots) {
        auto const& roots = system_roots();
        found.insert(found.end(), roots.begin(), roots.end());
    }
    return found;
}

std::optional<certificate> cert_store::find(std::wstring_view thumbprint) const {
    // The whole store is listed on every call, and the thumbprint must match exactly, uppercase
    // hex included.
    for (auto& cert : certificates()) {
        if (cert.thumbprint() == thumbprint) {
            return std::move(cert);
        }
    }
    return std::nullopt;
}

void cert_store::add(certificate const& cert) const {
    if (location_->folder.empty()) {
        throw winapi_error{localisation::translate(error_importing), error_code::not_supported};
    }
    // The folder is created first, since a store nobody added to has none yet.
    store_folders::ensure(location_->folder, error_importing);
    auto const der = cert.encoded();
    // The file is named by the thumbprint, so adding the same certificate again replaces its file;
    // add writes no ".name" file.
    write_file(location_->folder / thumbprint_file(cert.thumbprint(), ".cer"), der.span(),
               error_importing);
}

void cert_store::remove(std::wstring_view thumbprint) const {
    if (location_->folder.empty()) {
        throw winapi_error{localisation::translate(error_removing), error_code::not_supported};
    }
    auto const path = location_->folder / thumbprint_file(thumbprint, ".cer");
    std::error_code error;
    // A certificate missing from the "My" folder may live on a token, and refuse_token_removal
    // throws if so; otherwise removal goes on and fails as not found.
    if (location_->name == L"My" && !std::filesystem::exists(path, error)) {
        refuse_token_removal(thumbprint);
    }
    // remove returns false with no error when nothing was there, which is reported as
    // crypt_e_not_found; a real error reports its errno code.
    if (!std::filesystem::remove(path, error)) {
        throw winapi_error{localisation::translate(error_removing),
                           error ? error_code_from_errno(error.value())
                                 : error_code::crypt_e_not_found};
    }
    // Errors here are ignored: the name file is optional and the certificate is already gone.
    std::filesystem::remove(location_->folder / thumbprint_file(thumbprint, ".name"), error);
    if (location_->name == L"My") {
        // The key is removed only after the certificate file has been removed.
        private_keys::remove(thumbprint);
    }
}

std::vector<certificate> all_user_stores() {
    std::vector<certificate> found;
    for (auto const* name : {L"My", L"ROOT", L"CA", L"Trust"}) {
        try {
            // "ROOT" brings the system roots along; a certificate kept in several stores appears
            // once for each store.
            auto const store = cert_store::open_system(name).certificates();
            found.insert(found.end(), store.begin(), store.end());
        } catch (winapi_error const&) {
            // a store that cannot be read is left out of the list of all certificates
        }
    }
    return found;
}

void import(cert_store const& store, certificate const& cert) {
    store.add(cert);
}

certificate import_pkcs12(std::filesystem::path const& file, std::string_view password,
                          std::string_view key_passphrase) {
    // Called first, before any key material has been read from the file.
    utils::protect_key_material();
    auto const content = data::read_small_file(file, max_credential_file);
    unsigned char const* cursor = content.data();
    detail::pkcs12_ptr const bundle{
        d2i_PKCS12(nullptr, &cursor, static_cast<long>(content.size()))};
    if (!bundle) {
        detail::raise_openssl_error(error_importing, error_code::crypt_e_asn1_error);
    }
    utils::secret_buffer pass;
    // A password the buffer will not take is reported as a wrong password.
    if (!pass.assign(password)) {
        refuse_pkcs12(wrong_pkcs12_password, error_code::invalid_password);
    }
    // The derivation cost is checked before the MAC is verified or anything is decrypted, so a
    // file that asks for a huge amount of work is refused before any of it is done.
    if (!pkcs12_derivations_within_limits(bundle.get(), pass.c_str(),
                                          static_cast<int>(pass.size()))) {
        refuse_pkcs12(derivation_too_costly, error_code::crypt_e_asn1_error);
    }
    // The password is checked against the MAC only when the file has one.
    if ((PKCS12_mac_present(bundle.get()) == 1 &&
         PKCS12_verify_mac(bundle.get(), pass.c_str(), static_cast<int>(pass.size())) != 1)) {
        // Clears the OpenSSL error queue so the refusal carries no stale OpenSSL errors.
        detail::take_openssl_errors();
        refuse_pkcs12(wrong_pkcs12_password, error_code::invalid_password);
    }
    EVP_PKEY* key = nullptr;
    X509* x509 = nullptr;
    STACK_OF(X509)* chain = nullptr;
    int const parsed = PKCS12_parse(bundle.get(), pass.c_str(), &key, &x509, &chain);
    // Each output of PKCS12_parse goes into an owner before `parsed` is checked, so whatever it
    // left behind is freed on every path.
    detail::evp_pkey_ptr const owned_key{key};
    certificate_holder const owned_cert{detail::x509_ptr{x509}};
    detail::x509_stack_ptr const owned_chain{chain};
    if (parsed != 1) {
        detail::raise_openssl_error(error_importing, error_code::crypt_e_asn1_error);
    }
    if (!owned_key) {
        refuse_pkcs12(pkcs12_without_key, error_code::nte_no_key);
    }
    if (!owned_cert) {
        refuse_pkcs12(pkcs12_without_certificate, error_code::crypt_e_not_found);
    }
    // The key must match the certificate's public key, otherwise nte_bad_key.
    detail::check_openssl(X509_check_private_key(x509, key), error_importing,
                          error_code::nte_bad_key);

    int alias_length = 0;
    unsigned char const* alias = X509_alias_get0(x509, &alias_length);
    // The alias has no terminating null, so its length is used; with no alias the friendly name is
    // empty.
    std::string const friendly_name{reinterpret_cast<char const*>(alias),
                                    alias == nullptr ? 0 : static_cast<std::size_t>(alias_length)};
    certificate const own{owned_cert, text::utf8_to_wide_lenient(friendly_name)};
    std::wstring const id = own.thumbprint();

    // The key is stored before the certificate is added to "My".
    private_keys::store(id, *key, key_passphrase, error_importing);
    auto const my = cert_store::open_system(L"My");
    my.add(own);
    // add writes no name, so the friendly name gets its own file, and only when there is one.
    if (!friendly_name.empty()) {
        write_file(store_folders::folder(L"My") / thumbprint_file(id, ".name"),
                   bytes_of(friendly_name), error_importing);
    }
    for (int i = 0; owned_chain && i < sk_X509_num(owned_chain.get()); ++i) {
        X509* const member = sk_X509_value(owned_chain.get(), i);
        certificate const authority{detail::share(member)};
        // Each chain member goes to "ROOT" when its names say it is self-signed, and to "CA"
        // otherwise.
        cert_store::open_system(is_self_signed(member) ? L"ROOT" : L"CA").add(authority);
    }
    return own;
}

std::vector<certificate> import_certificate_file(cert_store const& store,
                                                 std::filesystem::path const& file) {
    // Every certificate is parsed before any is added, so a file that fails to parse adds nothing.
    auto const certificates = parse_certificates(data::read_small_file(file, max_credential_file));
    for (auto const& cert : certificates) {
        store.add(cert);
    }
    return certificates;
}

void import_crl_file(std::filesystem::path const& file) {
    auto const content = data::read_small_file(file, max_credential_file);
    detail::bio_ptr const in{detail::check_openssl(
        BIO_new_mem_buf(content.data(), static_cast<int>(content.size())), error_importing)};
    // PEM is told from DER by the same marker test as in parse_certificates; only the first list
    // of a PEM file is read.
    bool const pem = content.as_chars().find("-----BEGIN") != std::string_view::npos;
    detail::x509_crl_ptr const crl{pem ? PEM_read_bio_X509_CRL(in.get(), nullptr, nullptr, nullptr)
                                       : d2i_X509_CRL_bio(in.get(), nullptr)};
    if (!crl) {
        detail::raise_openssl_error(error_importing, error_code::crypt_e_asn1_error);
    }
    unsigned char* der = nullptr;
    // The list is encoded again as DER, so the stored file is DER whatever the input was.
    int const length = detail::check_openssl(i2d_X509_CRL(crl.get(), &der), error_importing);
    detail::openssl_string_ptr const owned{reinterpret_cast<char*>(der)};
    std::span<std::uint8_t const> const bytes{der, static_cast<std::size_t>(length)};
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_length = 0;
    detail::check_openssl(
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_length, EVP_sha1(), nullptr),
        error_importing);
    auto const folder = store_folders::folder(L"CRL");
    store_folders::ensure(folder, error_importing);
    // The file is named by the SHA-1 of that DER in uppercase hex, so importing the same list
    // twice replaces one file.
    write_file(folder / (utils::to_hex_upper({digest.data(), digest_length}) + ".crl"), bytes,
               error_importing);
}

void export_certificate(certificate const& cert, std::filesystem::path const& file,
                        export_format format) {
    if (format == export_format::der) {
        write_file(file, cert.encoded().span(), error_exporting);
        return;
    }
    // The PEM text is built in a memory BIO and then written out as one block of bytes.
    detail::bio_ptr const out{detail::check_openssl(BIO_new(BIO_s_mem()), error_exporting)};
    detail::check_openssl(PEM_write_bio_X509(out.get(), const_cast<X509*>(cert.x509())),
                          error_exporting);
    char* text = nullptr;
    // The pointer is into the BIO's own memory and stays valid while `out` lives, which covers the
    // write below.
    long const length = BIO_get_mem_data(out.get(), &text);
    write_file(file,
               {reinterpret_cast<std::uint8_t const*>(text), static_cast<std::size_t>(length)},
               error_exporting);
}

certificate_selector set_certificate_selector(certificate_selector replacement) {
    return installed_selector().set(std::move(replacement));
}

certificate select_from(cert_store const& store, certificate_request const& request) {
    // No selector installed and a selector that returns nothing both end in the cancelled error
    // below.
    if (auto const chooser = installed_selector().get()) {
        if (auto chosen = chooser(store, request)) {
            return std::move(*chosen);
        }
    }
    throw winapi_error{localisation::translate(error_getting_from_user), error_code::cancelled};
}

} // namespace talvora::pki

/*
 * Stores certificates' private keys as passphrase-encrypted PKCS#8 PEM files named by thumbprint,
 * and decrypts them again. Unlocked keys go into a process-wide map of weak references: unlock
 * decrypts a file and records the key, and unlocked finds it again only while some caller still
 * holds the shared pointer that unlock returned. Both store and unlock call protect_key_material
 * before touching key material.
 */
#include "talvora/pki/private_keys.hpp"

#include "talvora/data/file.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_pkcs_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/key_derivation_limits.hpp"
#include "talvora/pki/store_folders.hpp"
#include "talvora/utils/secret_protection.hpp"
#include "talvora/utils/utf.hpp"

#include <map>
#include <mutex>
#include <string>

#include <openssl/pem.h>

namespace talvora::pki::private_keys {
namespace {

// Well under max_key_derivation_iterations, so files written here pass the check that unlock
// makes.
constexpr int key_derivation_iterations = 200000;
// An encrypted key of any size in use is a few kilobytes.
constexpr std::size_t max_key_file = 1u << 20;

// Weak pointers let a key go once its last holder does. Entries are not erased here; an expired
// one reads as empty.
struct unlocked_keys {
    std::mutex mutex;
    std::map<std::wstring, std::weak_ptr<EVP_PKEY const>> keys;
};

unlocked_keys& cache() {
    static unlocked_keys instance;
    return instance;
}

// Encrypted PKCS#8 in PEM form.
std::string encrypt(EVP_PKEY const& key, std::string_view passphrase,
                    localisation::catalogue_message const& failure) {
    detail::pkcs8_ptr const info{detail::check_openssl(EVP_PKEY2PKCS8(&key), failure)};
    // With a null salt and zero length, OpenSSL picks a random salt of its default length, and the
    // null IV is also chosen at random, so two files of the same key differ.
    detail::x509_algor_ptr scheme{detail::check_openssl(
        PKCS5_pbe2_set_iv_ex(EVP_aes_256_cbc(), key_derivation_iterations, nullptr, 0, nullptr,
                             NID_hmacWithSHA256, nullptr),
        failure)};
    detail::x509_sig_ptr const encrypted{detail::check_openssl(
        PKCS8_set0_pbe_ex(passphrase.data(), static_cast<int>(passphrase.size()), info.get(),
                          scheme.get(), nullptr, nullptr),
        failure)};
    // On success, PKCS8_set0_pbe_ex took ownership of the algorithm, and releasing it here keeps
    // it from being freed twice. A failure has already thrown above, leaving `scheme` to free it.
    scheme.release(); // owned by `encrypted` now
    detail::bio_ptr const out{detail::check_openssl(BIO_new(BIO_s_mem()), failure)};
    detail::check_openssl(PEM_write_bio_PKCS8(out.get(), encrypted.get()), failure);
    char* text = nullptr;
    // The text points into the BIO's own memory, so it is copied into the string before `out`
    // frees it.
    long const length = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace

std::filesystem::path file_for(std::wstring_view thumbprint) {
    return store_folders::folder(L"My") / (utils::wide_to_utf8(thumbprint) + ".key");
}

bool exists(std::wstring_view thumbprint) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(file_for(thumbprint), ignored);
}

void store(std::wstring_view thumbprint, EVP_PKEY const& key, std::string_view passphrase,
           localisation::catalogue_message const& failure) {
    utils::protect_key_material();
    // An empty passphrase is refused before any encryption or file work.
    if (passphrase.empty()) {
        throw winapi_error{localisation::translate(failure), error_code::invalid_password};
    }
    std::string pem = encrypt(key, passphrase, failure);
    auto const path = file_for(thumbprint);
    store_folders::ensure(path.parent_path(), failure);
    data::replacement_file file{
        path, failure, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write};
    file.write({reinterpret_cast<std::uint8_t const*>(pem.data()), pem.size()});
    file.commit();
}

std::shared_ptr<EVP_PKEY const> unlocked(std::wstring_view thumbprint) {
    auto& c = cache();
    std::scoped_lock lock{c.mutex};
    auto const found = c.keys.find(std::wstring{thumbprint});
    return found == c.keys.end() ? nullptr : found->second.lock();
}

std::shared_ptr<EVP_PKEY const> unlock(std::wstring_view thumbprint, std::string_view passphrase,
                                       localisation::catalogue_message const& failure) {
    utils::protect_key_material();
    octet_buffer pem;
    try {
        // Read with max_key_file as the size limit.
        pem = data::read_small_file(file_for(thumbprint), max_key_file);
    } catch (winapi_error const& error) {
        // A missing file becomes CRYPT_E_NO_KEY_PROPERTY; other read errors keep their own code.
        throw winapi_error{localisation::translate(failure),
                           error.code() == error_code::file_not_found
                               ? error_code::crypt_e_no_key_property
                               : error.code()};
    }
    detail::bio_ptr const in{
        detail::check_openssl(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), failure)};
    // No password callback is given, so this reads the encrypted structure only, without deriving
    // a key.
    detail::x509_sig_ptr const encrypted{PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr)};
    X509_ALGOR const* algorithm = nullptr;
    if (encrypted) {
        X509_SIG_get0(encrypted.get(), &algorithm, nullptr);
    }
    // The derivation cost is checked before PKCS8_decrypt, so a file that asks for too many
    // iterations is refused without doing the work. A file that does not parse fails the same way,
    // with CRYPT_E_ASN1_ERROR.
    if (!encrypted || !derivation_within_limits(algorithm)) {
        detail::raise_openssl_error(failure, error_code::crypt_e_asn1_error);
    }
    // Decrypted here rather than by OpenSSL's key reader, which would copy the passphrase
    // into a buffer of its own that it never wipes. A wrong passphrase either fails the
    // padding check or leaves bytes that do not decode.
    detail::pkcs8_ptr const decrypted{
        PKCS8_decrypt(encrypted.get(), passphrase.data(), static_cast<int>(passphrase.size()))};
    if (!decrypted) {
        // The OpenSSL errors from the failed decryption are discarded, so the caller sees only the
        // passphrase error.
        detail::take_openssl_errors();
        throw winapi_error{localisation::translate(failure), error_code::invalid_password};
    }
    std::shared_ptr<EVP_PKEY const> shared{detail::evp_pkey_ptr{
        detail::check_openssl(EVP_PKCS82PKEY(decrypted.get()), failure, error_code::nte_bad_key)}};
    auto& c = cache();
    std::scoped_lock lock{c.mutex};
    // A later unlock of the same thumbprint replaces the entry. Keys handed out before stay valid
    // for as long as their holders keep them.
    c.keys[std::wstring{thumbprint}] = shared;
    return shared;
}

void remove(std::wstring_view thumbprint) {
    std::error_code ignored;
    std::filesystem::remove(file_for(thumbprint), ignored);
}

} // namespace talvora::pki::private_keys

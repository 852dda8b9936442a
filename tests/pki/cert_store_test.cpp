#include "support/bounded_child.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/detail/openssl_pkcs_handles.hpp"
#include "talvora/detail/openssl_x509_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/store_folders.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace talvora::pki {
namespace {

using testing::raised_by;

using testing::hierarchy;
using testing::read_file;

std::vector<std::wstring> thumbprints(std::vector<certificate> const& certificates) {
    std::vector<std::wstring> ids;
    for (auto const& cert : certificates) {
        ids.push_back(cert.thumbprint());
    }
    std::ranges::sort(ids);
    return ids;
}

constexpr std::uint64_t endless_iterations = 0x7fffffff;

octet_buffer der_of(PKCS12 const* bundle) {
    unsigned char* der = nullptr;
    int const length = i2d_PKCS12(bundle, &der);
    octet_buffer bytes{std::span<std::uint8_t const>{der, static_cast<std::size_t>(length)}};
    OPENSSL_free(der);
    return bytes;
}

// A well-made PKCS#12 file whose MAC asks for `endless_iterations`.
octet_buffer with_endless_mac(octet_buffer const& pkcs12) {
    unsigned char const* cursor = pkcs12.data();
    detail::pkcs12_ptr const bundle{d2i_PKCS12(nullptr, &cursor, static_cast<long>(pkcs12.size()))};
    ASN1_INTEGER const* iterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, bundle.get());
    ASN1_INTEGER_set_uint64(const_cast<ASN1_INTEGER*>(iterations), endless_iterations);
    return der_of(bundle.get());
}

// A PKCS#12 file without a MAC whose one bag is a shrouded key encrypted with PBES2 and
// `endless_iterations` of PBKDF2 (the key itself is never derived, so this is quick).
octet_buffer with_endless_key_bag() {
    detail::x509_algor_ptr const algorithm{
        PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), static_cast<int>(endless_iterations), nullptr, 0,
                          nullptr, NID_hmacWithSHA256)};
    detail::x509_sig_ptr key{X509_SIG_new()};
    X509_ALGOR* key_algorithm = nullptr;
    ASN1_OCTET_STRING* encrypted = nullptr;
    X509_SIG_getm(key.get(), &key_algorithm, &encrypted);
    X509_ALGOR_copy(key_algorithm, algorithm.get());
    ASN1_OCTET_STRING_set(encrypted, reinterpret_cast<unsigned char const*>("0123456789abcdef"),
                          16);
    detail::safebag_stack_ptr bags{sk_PKCS12_SAFEBAG_new_null()};
    sk_PKCS12_SAFEBAG_push(bags.get(), PKCS12_SAFEBAG_create0_pkcs8(key.release()));
    detail::pkcs7_stack_ptr parts{sk_PKCS7_new_null()};
    sk_PKCS7_push(parts.get(), PKCS12_pack_p7data(bags.get()));
    detail::pkcs12_ptr const bundle{PKCS12_init(NID_pkcs7_data)};
    PKCS12_pack_authsafes(bundle.get(), parts.get());
    return der_of(bundle.get());
}

class cert_store_test : public testing::store_fixture {
protected:
    std::filesystem::path write_pkcs12(std::string const& password = "transport") const {
        auto const& h = hierarchy();
        return folder_.write("alice.p12", testing::make_pkcs12(h.signer, {&h.intermediate, &h.root},
                                                               password, "Alice's signing key")
                                              .as_chars());
    }
};

TEST_F(cert_store_test, store_names_ignore_case_and_nothing_else_is_a_store) {
    EXPECT_EQ(cert_store::open_system(L"MY").name(), L"My");
    EXPECT_EQ(cert_store::open_system(L"root").name(), L"ROOT");
    EXPECT_EQ(cert_store::open_system(L"TRUST").name(), L"Trust");
    for (std::wstring_view const name : {L"", L"../My", L"My/..", L"CRL", L"Other"}) {
        auto const error = raised_by([&] { cert_store::open_system(name); });
        EXPECT_EQ(error.message(), L"Error opening certificate store");
        EXPECT_EQ(error.code(), error_code::invalid_name);
    }
}

TEST_F(cert_store_test, pkcs12_import_puts_key_certificate_and_chain_in_their_stores) {
    auto const& h = hierarchy();
    auto const own = import_pkcs12(write_pkcs12(), "transport", "local passphrase");
    EXPECT_EQ(own.thumbprint(), h.signer.cert.thumbprint());

    auto const mine = cert_store::open_system(L"My").certificates();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].name(name_kind::friendly), L"Alice's signing key");
    EXPECT_EQ(thumbprints(cert_store::open_system(L"CA").certificates()),
              std::vector<std::wstring>{h.intermediate.cert.thumbprint()});
    EXPECT_TRUE(cert_store::open_system(L"ROOT").find(h.root.cert.thumbprint()));

    auto const key_file = private_keys::file_for(own.thumbprint());
    struct stat status {};
    ASSERT_EQ(::stat(key_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::string const pem = read_file(key_file);
    EXPECT_NE(pem.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
    std::string const check = "openssl pkey -noout -passin pass:'local passphrase' -in '" +
                              key_file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    std::string const wrong =
        "openssl pkey -noout -passin pass:wrong -in '" + key_file.string() + "' 2>/dev/null";
    EXPECT_NE(std::system(wrong.c_str()), 0);
}

TEST_F(cert_store_test, a_refused_pkcs12_import_writes_nothing) {
    auto const p12 = write_pkcs12();
    auto const content = read_file(p12);
    auto const truncated = folder_.write("truncated.p12", content.substr(0, content.size() / 2));
    auto const junk = folder_.write("junk.p12", "not a PKCS#12 file at all");

    auto const wrong = raised_by([&] { import_pkcs12(p12, "wrong", "local"); });
    EXPECT_EQ(wrong.code(), error_code::invalid_password);
    EXPECT_EQ(wrong.details(), L"The password of the PKCS#12 file is not correct.");
    EXPECT_EQ(raised_by([&] { import_pkcs12(p12, "transport", ""); }).code(),
              error_code::invalid_password);
    for (auto const& bad : {truncated, junk}) {
        auto const error = raised_by([&] { import_pkcs12(bad, "transport", "local"); });
        EXPECT_EQ(error.message(), L"Error importing certificate");
    }
    EXPECT_EQ(raised_by([&] { import_pkcs12(folder_ / "missing.p12", "x", "y"); }).code(),
              error_code::file_not_found);
    EXPECT_TRUE(cert_store::open_system(L"My").certificates().empty());
    EXPECT_TRUE(cert_store::open_system(L"CA").certificates().empty());
}

// Deriving a key with billions of iterations would take hours: such a file is refused
// before any key is derived. Each import runs in a child, so that a hang fails the test.
TEST_F(cert_store_test, a_pkcs12_asking_for_endless_key_derivation_is_refused_at_once) {
    auto const& h = hierarchy();
    auto const made = testing::make_pkcs12(h.signer, {}, "transport", "Alice");
    for (auto const& [what, bytes] : std::vector<std::pair<char const*, octet_buffer>>{
             {"its MAC", with_endless_mac(made)}, {"its key", with_endless_key_bag()}}) {
        SCOPED_TRACE(what);
        auto const file = folder_.write("endless.p12", bytes.as_chars());
        auto const outcome = testing::run_in_child([&] {
            try {
                import_pkcs12(file, "transport", "local");
            } catch (winapi_error const& error) {
                return error.message() == L"Error importing certificate" &&
                               error.details() == L"The PKCS#12 file asks for more key "
                                                  L"derivation work than any file in use does."
                           ? 0
                           : 1;
            }
            return 2;
        });
        EXPECT_EQ(outcome, 0) << "nothing: it hung; 1: another error; 2: none";
    }
    EXPECT_TRUE(cert_store::open_system(L"My").certificates().empty());
}

TEST_F(cert_store_test, junk_in_a_store_folder_is_skipped) {
    auto const& h = hierarchy();
    auto const ca = cert_store::open_system(L"CA");
    ca.add(h.intermediate.cert);
    auto const folder = store_folder("CA");
    auto const der = h.root.cert.encoded();
    folder_.write("CA/garbage.cer", "garbage");
    folder_.write("CA/" + std::string(40, 'A') + ".cer", "not DER");
    folder_.write("CA/" + std::string(40, 'B') + ".cer", der.as_chars()); // wrong name for it
    folder_.write("CA/" + utils::wide_to_utf8(h.root.cert.thumbprint()) + ".txt", der.as_chars());
    std::filesystem::create_directory(folder / (std::string(40, 'C') + ".cer"));
    EXPECT_EQ(thumbprints(ca.certificates()),
              std::vector<std::wstring>{h.intermediate.cert.thumbprint()});
}

// A store not created yet is empty; one whose folder cannot be read is an error that names
// the folder, and the list of all certificates leaves it out.
TEST_F(cert_store_test, a_store_folder_that_cannot_be_read_is_an_error) {
    auto const& h = hierarchy();
    EXPECT_TRUE(cert_store::open_system(L"CA").certificates().empty());
    cert_store::open_system(L"CA").add(h.intermediate.cert);
    folder_.write("My", "a file where the folder belongs");

    auto const my = cert_store::open_system(L"My");
    auto const error = raised_by([&] { my.certificates(); });
    EXPECT_EQ(error.message(), L"Error opening certificate store");
    EXPECT_EQ(error.code(), error_code::directory_invalid);
    EXPECT_EQ(error.details(), utils::utf8_to_wide(store_folder("My").string()) +
                                   L": The folder name is not valid.");
    auto const adding = raised_by([&] { my.add(h.signer.cert); });
    EXPECT_EQ(adding.message(), L"Error importing certificate");
    EXPECT_NE(adding.details().find(utils::utf8_to_wide(store_folder("My").string())),
              std::wstring::npos);

    auto const all = thumbprints(all_user_stores());
    EXPECT_NE(std::ranges::find(all, h.intermediate.cert.thumbprint()), all.end());
}

// A store folder listed while it had not changed for a while is listed again once a
// certificate is added to it or removed from it, and each look after that sees the change.
TEST_F(cert_store_test, a_store_listed_before_sees_certificates_added_and_removed) {
    auto const& h = hierarchy();
    auto const ca = cert_store::open_system(L"CA");
    ca.add(h.intermediate.cert);
    auto const folder = store_folder("CA");
    auto const age_folder = [&](int hours) {
        std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::hours{hours});
    };
    struct change {
        char const* what;
        std::function<void()> make;
        std::vector<std::wstring> expected;
    };
    std::vector<change> const changes{
        {"added", [&] { ca.add(h.root.cert); }, thumbprints({h.intermediate.cert, h.root.cert})},
        {"removed", [&] { ca.remove(h.intermediate.cert.thumbprint()); },
         thumbprints({h.root.cert})},
        {"removed behind its back", [&] { std::filesystem::remove_all(folder); }, {}},
    };
    age_folder(2);
    EXPECT_EQ(thumbprints(ca.certificates()), thumbprints({h.intermediate.cert}));
    for (int hours = 3; auto const& [what, make, expected] : changes) {
        SCOPED_TRACE(what);
        make();
        EXPECT_EQ(thumbprints(ca.certificates()), expected);
        if (std::filesystem::exists(folder)) {
            age_folder(hours++);
        }
        EXPECT_EQ(thumbprints(ca.certificates()), expected);
        EXPECT_EQ(thumbprints(ca.certificates()), expected);
    }
}

TEST_F(cert_store_test, root_also_lists_the_system_roots_which_cannot_be_removed) {
    auto const root = cert_store::open_system(L"ROOT");
    if (!std::filesystem::exists(store_folders::system_bundle)) {
        GTEST_SKIP() << "no system bundle";
    }
    auto const system = root.certificates();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(raised_by([&] { root.remove(system.front().thumbprint()); }).message(),
              L"Error removing certificate");
}

TEST_F(cert_store_test, remove_takes_the_key_with_the_certificate) {
    auto const own = import_pkcs12(write_pkcs12(), "transport", "local");
    auto const my = cert_store::open_system(L"My");
    ASSERT_TRUE(private_keys::exists(own.thumbprint()));
    my.remove(own.thumbprint());
    EXPECT_FALSE(my.find(own.thumbprint()));
    EXPECT_FALSE(private_keys::exists(own.thumbprint()));
    EXPECT_EQ(raised_by([&] { my.remove(own.thumbprint()); }).code(),
              error_code::crypt_e_not_found);
}

TEST_F(cert_store_test, certificate_files_in_pem_and_der_import_and_export) {
    auto const& h = hierarchy();
    auto const trust = cert_store::open_system(L"Trust");
    auto const pem =
        folder_.write("two.pem", testing::to_pem(h.tsa.cert) + testing::to_pem(h.root.cert));
    EXPECT_EQ(import_certificate_file(trust, pem).size(), 2u);
    auto const der = folder_.write("one.cer", h.signer.cert.encoded().as_chars());
    EXPECT_EQ(import_certificate_file(trust, der).size(), 1u);
    EXPECT_EQ(trust.certificates().size(), 3u);
    EXPECT_EQ(raised_by([&] {
                  import_certificate_file(trust, folder_.write("bad.pem", "-----BEGIN nothing"));
              }).message(),
              L"Error importing certificate");

    for (auto const format : {export_format::der, export_format::pem}) {
        auto const out = folder_ / (format == export_format::der ? "out.der" : "out.pem");
        export_certificate(h.tsa.cert, out, format);
        std::string const command = std::string{"openssl x509 -noout -inform "} +
                                    (format == export_format::der ? "DER" : "PEM") + " -in '" +
                                    out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

TEST_F(cert_store_test, all_user_stores_gathers_every_store) {
    auto const& h = hierarchy();
    cert_store::open_system(L"My").add(h.signer.cert);
    cert_store::open_system(L"CA").add(h.intermediate.cert);
    cert_store::open_system(L"Trust").add(h.tsa.cert);
    auto const ids = thumbprints(all_user_stores());
    for (auto const* cert : {&h.signer.cert, &h.intermediate.cert, &h.tsa.cert}) {
        EXPECT_TRUE(std::ranges::binary_search(ids, cert->thumbprint()));
    }
}

TEST_F(cert_store_test, selecting_needs_an_installed_selector_and_an_answer) {
    auto const my = cert_store::open_system(L"My");
    auto const none = raised_by([&] { select_from(my); });
    EXPECT_EQ(none.message(), L"Error getting certificate from user");
    EXPECT_EQ(none.code(), error_code::cancelled);

    certificate_request asked;
    auto const previous =
        set_certificate_selector([&asked](cert_store const&, certificate_request const& request) {
            asked = request;
            return hierarchy().signer.cert;
        });
    EXPECT_EQ(select_from(my).thumbprint(), hierarchy().signer.cert.thumbprint());
    EXPECT_EQ(asked.purpose, L"");
    auto const wanted = hierarchy().signer.cert.thumbprint();
    select_from(my, {.title = L"Signing", .purpose = L"Approval", .preselected = wanted});
    EXPECT_EQ(asked.title, L"Signing");
    EXPECT_EQ(asked.purpose, L"Approval");
    EXPECT_EQ(asked.preselected, wanted);
    set_certificate_selector(
        [](cert_store const&, certificate_request const&) { return std::nullopt; });
    EXPECT_EQ(raised_by([&] { select_from(my); }).code(), error_code::cancelled);
    set_certificate_selector(previous);
}

} // namespace
} // namespace talvora::pki

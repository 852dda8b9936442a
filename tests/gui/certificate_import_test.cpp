// What the certificate import dialog decides and does, without a display.
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/certificate_import.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"

#include <gtest/gtest.h>
#include <openssl/x509.h>

namespace talvora::gui {
namespace {

using testing::hierarchy;

// Builds a secret_buffer from plain text for the calls that take passwords and passphrases.
utils::secret_buffer secret(std::string_view text) {
    utils::secret_buffer buffer;
    buffer.assign(text);
    return buffer;
}

// Only the extension decides, regardless of letter case (ALICE.PFX); a bare "p12" has no extension
// and falls to certificates.
TEST(import_kind_of, goes_by_the_files_extension) {
    for (auto const& [name, kind] :
         {std::pair{"alice.p12", import_kind::pkcs12}, std::pair{"ALICE.PFX", import_kind::pkcs12},
          std::pair{"ca.crl", import_kind::revocation_list},
          std::pair{"root.pem", import_kind::certificates},
          std::pair{"root.cer", import_kind::certificates},
          std::pair{"p12", import_kind::certificates}})
        EXPECT_EQ(import_kind_of(name), kind) << name;
}

// The check is case-sensitive ("one" and "One" differ), and std::nullopt means there is no
// problem.
TEST(new_passphrase_problem, asks_for_one_typed_the_same_twice) {
    EXPECT_EQ(new_passphrase_problem(secret(""), secret("")),
              L"Enter a new passphrase for the private key.");
    EXPECT_EQ(new_passphrase_problem(secret("one"), secret("One")),
              L"The two passphrases are not the same.");
    EXPECT_EQ(new_passphrase_problem(secret("one"), secret("one")), std::nullopt);
}

class certificate_import_test : public testing::store_fixture {};

TEST_F(certificate_import_test, each_kind_of_file_lands_where_it_belongs) {
    auto const& h = hierarchy();
    auto const p12 =
        testing::make_pkcs12(h.signer, {&h.intermediate, &h.root}, "file pass", "Alice");
    // Views an octet buffer's bytes as characters so folder_.write can take them.
    auto const bytes = [](octet_buffer const& b) {
        return std::string_view{reinterpret_cast<char const*>(b.data()), b.size()};
    };
    // Only the signer's display name is returned, although the file also carries the intermediate
    // and root.
    EXPECT_EQ(import_file(folder_.write("alice.p12", bytes(p12)), import_kind::pkcs12, L"My",
                          secret("file pass"), secret("new key pass")),
              std::vector<std::wstring>{h.signer.cert.name(pki::name_kind::display)});
    EXPECT_NO_THROW(pki::private_keys::unlock(h.signer.cert.thumbprint(), "new key pass",
                                              {localisation::uncatalogued, L"Error"}));
    // The intermediate from the same file lands in CA.
    EXPECT_TRUE(pki::cert_store::open_system(L"CA").find(h.intermediate.cert.thumbprint()));

    auto const other = testing::make_certificate({.common_name = "Trusted Partner"});
    // A plain certificate goes to the store passed in; the empty secrets are not needed for it.
    EXPECT_EQ(import_file(folder_.write("partner.pem", testing::to_pem(other.cert)),
                          import_kind::certificates, L"Trust", {}, {}),
              std::vector<std::wstring>{L"Trusted Partner"});
    EXPECT_TRUE(pki::cert_store::open_system(L"Trust").find(other.cert.thumbprint()));

    long const serial = ASN1_INTEGER_get(X509_get_serialNumber(h.signer.x509()));
    // Reason -1 gives no reason code, so the signer reads as revoked_unspecified.
    auto const crl =
        testing::make_crl(h.intermediate, {{serial, -1, testing::now() - testing::day}});
    // Importing a revocation list names no certificates.
    EXPECT_TRUE(
        import_file(folder_.write("ca.crl", bytes(crl)), import_kind::revocation_list, {}, {}, {})
            .empty());
    // After the import, the signer's status takes the list into account.
    EXPECT_EQ(h.signer.cert.status_at(testing::now()),
              pki::certificate_status::revoked_unspecified);
}

} // namespace
} // namespace talvora::gui

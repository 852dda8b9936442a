#include "support/command.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/certificate_trust.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/utils/utf.hpp"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

namespace talvora::pki {
namespace {

using testing::raised_by;

using testing::day;
using testing::hierarchy;
using testing::make_certificate;
using testing::now;

std::string run(std::string const& command) {
    return testing::run_command(command).output;
}

TEST(certificate, names_of_each_kind) {
    auto const& h = hierarchy();
    auto const upn_holder = make_certificate(
        {.common_name = "Carol", .upn = "carol@corp.example", .subject_key_identifier = false});
    auto const no_common_name = make_certificate({.organization = "Only Organisation"});

    struct row {
        certificate const* cert;
        name_kind kind;
        std::wstring_view name;
    };
    for (auto const& r : {
             row{&h.signer.cert, name_kind::display, L"Alice Signer"},
             row{&h.signer.cert, name_kind::email, L"alice.signer@example.org"},
             row{&h.signer.cert, name_kind::issuer, L"Talvora Test Signing CA"},
             row{&h.signer.cert, name_kind::friendly, L"Alice Signer"},
             row{&h.signer.cert, name_kind::upn, L""},
             row{&h.signer.cert, name_kind::rdn,
                 L"C=SK, O=Talvora Tests, CN=Alice Signer, emailAddress=alice@example.org"},
             row{&h.signer_no_email.cert, name_kind::email, L""},
             row{&upn_holder.cert, name_kind::upn, L"carol@corp.example"},
             row{&upn_holder.cert, name_kind::email, L""},
             row{&no_common_name.cert, name_kind::display, L"Only Organisation"},
             row{&h.root.cert, name_kind::issuer, L"Talvora Test Root"},
         }) {
        EXPECT_EQ(r.cert->name(r.kind), r.name) << static_cast<int>(r.kind);
    }
}

TEST(certificate, the_e_mail_attribute_serves_when_there_is_no_alternative_name) {
    auto const cert =
        make_certificate({.common_name = "Dave", .email_attribute = "dave@example.org"});
    EXPECT_EQ(cert.cert.name(name_kind::email), L"dave@example.org");
}

TEST(certificate, names_are_cut_to_254_characters) {
    auto const cert = make_certificate(
        {.common_name = "Long",
         .organizational_units = std::vector<std::string>(6, std::string(60, 'u'))});
    auto const rdn = cert.cert.name(name_kind::rdn);
    EXPECT_EQ(rdn.size(), 254u);
    EXPECT_TRUE(rdn.starts_with(L"C=SK, OU=uuu"));
}

TEST(certificate, properties_match_what_openssl_reports) {
    testing::temp_folder const folder;
    auto const& signer = hierarchy().signer;
    auto const pem = folder.write("signer.pem", testing::to_pem(signer.cert));
    std::string fingerprint =
        run("openssl x509 -noout -fingerprint -sha1 -in '" + pem.string() + "'");
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
    std::erase(fingerprint, ':');
    std::erase(fingerprint, '\n');
    EXPECT_EQ(utils::wide_to_utf8(signer.cert.thumbprint()), fingerprint);
    EXPECT_EQ(signer.cert.property_hex(sha1_hash_prop_id), signer.cert.thumbprint());

    std::string key_id =
        run("openssl x509 -noout -ext subjectKeyIdentifier -in '" + pem.string() + "'");
    key_id = key_id.substr(key_id.find('\n') + 1);
    std::erase_if(key_id, [](char c) { return c == ':' || c == ' ' || c == '\n'; });
    EXPECT_EQ(utils::wide_to_utf8(signer.cert.property_hex(key_identifier_prop_id)), key_id);

    EXPECT_EQ(raised_by([&] { signer.cert.property_hex(99); }).message(),
              L"Error getting certificate info");
}

TEST(certificate, without_the_extension_the_key_identifier_is_the_hash_of_the_key) {
    auto const cert = make_certificate({.common_name = "No SKI", .subject_key_identifier = false});
    ASSERT_EQ(X509_get0_subject_key_id(const_cast<X509*>(cert.cert.x509())), nullptr);
    std::array<unsigned char, 20> digest{};
    unsigned int length = 0;
    X509_pubkey_digest(cert.cert.x509(), EVP_sha1(), digest.data(), &length);
    std::wstring expected;
    for (unsigned char const byte : digest) {
        wchar_t text[3];
        std::swprintf(text, 3, L"%02X", byte);
        expected += text;
    }
    EXPECT_EQ(cert.cert.property_hex(key_identifier_prop_id), expected);
}

TEST(certificate, extended_key_usage) {
    auto const& h = hierarchy();
    EXPECT_TRUE(h.tsa.cert.has_usage("1.3.6.1.5.5.7.3.8"));
    EXPECT_FALSE(h.tsa.cert.has_usage("1.3.6.1.5.5.7.3.3"));
    EXPECT_TRUE(h.signer.cert.enhanced_key_usage().empty());
    EXPECT_FALSE(h.signer.cert.has_usage("1.3.6.1.5.5.7.3.8"));
}

TEST(certificate, from_der_takes_exactly_one_certificate) {
    auto const der = hierarchy().signer.cert.encoded();
    EXPECT_EQ(certificate::from_der(der.span()).thumbprint(), hierarchy().signer.cert.thumbprint());
    std::vector<std::vector<std::uint8_t>> const damaged{
        {},
        {0x30, 0x03, 0x02, 0x01, 0x01},
        std::vector<std::uint8_t>(der.begin(), der.end() - 1),
        [&] {
            std::vector<std::uint8_t> longer(der.begin(), der.end());
            longer.push_back(0);
            return longer;
        }(),
    };
    for (auto const& bytes : damaged) {
        EXPECT_EQ(raised_by([&] { certificate::from_der(bytes); }).message(),
                  L"Error creating certificate context");
    }
}

TEST(certificate, validity_dates) {
    auto const start = now() - 10 * day;
    auto const end = now() + 20 * day;
    auto const cert =
        make_certificate({.common_name = "Dated", .not_before = start, .not_after = end});
    EXPECT_EQ(cert.cert.not_before(), start);
    EXPECT_EQ(cert.cert.not_after(), end);
}

TEST(status_text, covers_every_status) {
    EXPECT_EQ(status_text(certificate_status::not_yet_valid), L"Certificate not valid yet");
    EXPECT_EQ(status_text(certificate_status::valid), L"Certificate valid at this time");
    EXPECT_EQ(status_text(certificate_status::revoked_certificate_hold),
              L"Certificate revoked (certificate has been placed on hold)");
    for (int const unknown : {-2, 12, 1000})
        EXPECT_EQ(status_text(static_cast<certificate_status>(unknown)),
                  L"Validity could not be determined")
            << unknown;
}

class certificate_store_test : public testing::store_fixture {
protected:
    void trust_hierarchy() const {
        auto const& h = hierarchy();
        cert_store::open_system(L"ROOT").add(h.root.cert);
        cert_store::open_system(L"CA").add(h.intermediate.cert);
    }
    void import_crl(octet_buffer const& der) const {
        import_crl_file(folder_.write("list.crl", der.as_chars()));
    }
};

TEST_F(certificate_store_test, status_outside_the_validity_period_needs_no_revocation_data) {
    auto const cert = make_certificate(
        {.common_name = "Window", .not_before = now() - 10 * day, .not_after = now() + 10 * day});
    EXPECT_EQ(cert.cert.status_at(now() - 11 * day), certificate_status::not_yet_valid);
    EXPECT_EQ(cert.cert.status_at(now() + 11 * day), certificate_status::expired);
    EXPECT_EQ(cert.cert.status_at(now()), certificate_status::undetermined);
}

TEST_F(certificate_store_test, status_follows_the_issuers_revocation_lists) {
    trust_hierarchy();
    auto const& h = hierarchy();
    EXPECT_EQ(h.signer.cert.status_at(now()), certificate_status::undetermined); // no list yet

    struct row {
        int reason;
        certificate_status status;
    };
    long serial = 777000;
    std::vector<testing::revoked_entry> entries;
    std::vector<std::pair<testing::issued, certificate_status>> expected;
    for (auto const& [reason, status] : {
             row{-1, certificate_status::revoked_unspecified},
             row{CRL_REASON_UNSPECIFIED, certificate_status::revoked_unspecified},
             row{CRL_REASON_KEY_COMPROMISE, certificate_status::revoked_key_compromise},
             row{CRL_REASON_CA_COMPROMISE, certificate_status::revoked_ca_compromise},
             row{CRL_REASON_AFFILIATION_CHANGED, certificate_status::revoked_affiliation_changed},
             row{CRL_REASON_SUPERSEDED, certificate_status::revoked_superseded},
             row{CRL_REASON_CESSATION_OF_OPERATION,
                 certificate_status::revoked_cessation_of_operation},
             row{CRL_REASON_CERTIFICATE_HOLD, certificate_status::revoked_certificate_hold},
             row{CRL_REASON_PRIVILEGE_WITHDRAWN, certificate_status::undetermined},
         }) {
        ++serial;
        entries.push_back({serial, reason, now() - 2 * day});
        expected.emplace_back(
            make_certificate({.common_name = "Revoked", .serial = serial}, &h.intermediate),
            status);
    }
    auto const later = make_certificate(
        {.common_name = "Revoked later", .serial = 778000, .not_before = now() - 30 * day},
        &h.intermediate);
    entries.push_back({778000, CRL_REASON_KEY_COMPROMISE, now() - 1 * day});
    import_crl(testing::make_crl(h.intermediate, entries));

    for (auto const& [cert, status] : expected) {
        EXPECT_EQ(cert.cert.status_at(now()), status) << cert.cert.x509();
    }
    EXPECT_EQ(h.signer.cert.status_at(now()), certificate_status::valid);
    EXPECT_EQ(later.cert.status_at(now() - day - std::chrono::hours{1}), certificate_status::valid);
    EXPECT_EQ(later.cert.status_at(now()), certificate_status::revoked_key_compromise);
}

TEST_F(certificate_store_test, lists_not_in_force_or_not_from_the_issuer_tell_nothing) {
    trust_hierarchy();
    auto const& h = hierarchy();
    auto const older =
        make_certificate({.common_name = "Older", .not_before = now() - 30 * day}, &h.intermediate);
    import_crl(testing::make_crl(h.intermediate, {}, now() - 20 * day, now() - 10 * day));
    EXPECT_EQ(older.cert.status_at(now()), certificate_status::revocation_offline);
    EXPECT_EQ(older.cert.status_at(now() - 15 * day), certificate_status::valid);
    EXPECT_EQ(older.cert.status_at(now() - 25 * day), certificate_status::valid);

    // A list naming the intermediate as issuer but signed by another key is ignored.
    auto const impostor = make_certificate({.common_name = "Talvora Test Signing CA",
                                            .organization = "Talvora Tests",
                                            .authority = true,
                                            .key_slot = 9});
    auto const serial = ASN1_INTEGER_get(X509_get0_serialNumber(h.tsa.cert.x509()));
    import_crl(testing::make_crl(impostor, {{serial, CRL_REASON_KEY_COMPROMISE, now() - day}}));
    EXPECT_EQ(h.tsa.cert.status_at(now()), certificate_status::revocation_offline);
}

TEST_F(certificate_store_test, a_certificate_without_a_key_gives_a_public_context) {
    auto const& signer = hierarchy().signer_no_email;
    auto const context = signer.cert.context(false, false);
    EXPECT_FALSE(context.info().signing_key);
    EXPECT_EQ(raised_by([&] { signer.cert.context(true, true); }).code(),
              error_code::crypt_e_no_key_property);
    EXPECT_EQ(raised_by([&] { signer.cert.provider_info(pp_name); }).message(),
              L"Error acquiring cryptography service provider context");
    EXPECT_EQ(prompts, 0);
}

TEST_F(certificate_store_test, a_stored_key_is_unlocked_only_by_asking) {
    auto const& signer = hierarchy().signer;
    auto const id = signer.cert.thumbprint();
    private_keys::store(id, *signer.key, "correct horse", {localisation::uncatalogued, L"store"});
    cert_store::open_system(L"My").add(signer.cert);
    auto const key_file = testing::read_file(private_keys::file_for(id));

    // Listing never prompts and never unlocks.
    EXPECT_EQ(signer.cert.provider_info(pp_name), software_provider_name);
    EXPECT_EQ(signer.cert.provider_info(pp_smartcard_reader), L"");
    auto const locked = raised_by([&] { signer.cert.context(true, true); });
    EXPECT_EQ(locked.message(), L"Error acquiring cryptography service provider context");
    EXPECT_EQ(locked.code(), error_code::nte_silent_context);
    EXPECT_FALSE(
        signer.cert.context(true, false).info().signing_key); // falls back to the public key
    EXPECT_EQ(prompts, 0);

    passphrase_answer.reset();
    EXPECT_EQ(raised_by([&] { signer.cert.context(false, false); }).code(), error_code::cancelled);
    passphrase_answer = "wrong";
    auto const wrong = raised_by([&] { signer.cert.context(false, false); });
    EXPECT_EQ(wrong.code(), error_code::invalid_password);
    EXPECT_EQ(wrong.details(), L"The passphrase is not correct.");
    EXPECT_EQ(testing::read_file(private_keys::file_for(id)), key_file);

    passphrase_answer = "correct horse";
    {
        auto const context = signer.cert.context(false, false);
        ASSERT_TRUE(context.info().signing_key);
        auto h = sha1_hash(context);
        add(h, std::span<std::uint8_t const>{});
        EXPECT_EQ(sign(h).size(), 256u);
        EXPECT_EQ(prompts, 3);
        // While a context holds the unlocked key, silent requests use it.
        EXPECT_TRUE(signer.cert.context(true, true).info().signing_key);
        EXPECT_EQ(prompts, 3);
    }
    EXPECT_EQ(raised_by([&] { signer.cert.context(true, true); }).code(),
              error_code::nte_silent_context);
}

// Only a wrong passphrase is called one: a damaged key file is damaged, and a prompt that
// could not get the passphrase says why itself.
TEST_F(certificate_store_test, a_damaged_key_file_or_a_failing_prompt_is_no_wrong_passphrase) {
    auto const& signer = hierarchy().signer;
    auto const id = signer.cert.thumbprint();
    private_keys::store(id, *signer.key, "correct horse", {localisation::uncatalogued, L"store"});
    cert_store::open_system(L"My").add(signer.cert);
    passphrase_answer = "correct horse";

    auto const failing =
        set_passphrase_prompt([](passphrase_request const&, utils::secret_buffer&) -> bool {
            throw winapi_error{L"Error reading passphrase", error_code::file_not_found};
        });
    auto const unread = raised_by([&] { signer.cert.context(false, true); });
    EXPECT_EQ(unread.message(), L"Error reading passphrase");
    EXPECT_EQ(unread.code(), error_code::file_not_found);
    set_passphrase_prompt(failing);

    folder_.write(
        "My/" + utils::wide_to_utf8(id) + ".key",
        "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n");
    auto const damaged = raised_by([&] { signer.cert.context(false, true); });
    EXPECT_EQ(damaged.message(), L"Error acquiring cryptography service provider context");
    EXPECT_EQ(damaged.code(), error_code::crypt_e_asn1_error);
}

} // namespace
} // namespace talvora::pki

namespace talvora::pki {
namespace {

// The chain the trust check builds: every certificate up to the trusted root, or as far as
// it got and why it stopped.
TEST_F(certificate_store_test, the_chain_lists_each_certificate_up_to_the_root) {
    auto const& h = testing::hierarchy();
    cert_store::open_system(L"CA").add(h.intermediate.cert);
    auto const thumbprints = [](certificate_chain const& chain) {
        std::vector<std::wstring> found;
        for (auto const& element : chain.elements)
            found.push_back(element.thumbprint());
        return found;
    };

    auto const broken = chain_at(h.signer.cert, testing::now());
    EXPECT_EQ(broken.error, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    EXPECT_EQ(thumbprints(broken),
              (std::vector{h.signer.cert.thumbprint(), h.intermediate.cert.thumbprint()}));

    cert_store::open_system(L"ROOT").add(h.root.cert);
    auto const whole = chain_at(h.signer.cert, testing::now());
    EXPECT_EQ(whole.error, X509_V_OK);
    EXPECT_EQ(thumbprints(whole),
              (std::vector{h.signer.cert.thumbprint(), h.intermediate.cert.thumbprint(),
                           h.root.cert.thumbprint()}));
    EXPECT_EQ(chain_error_at(h.signer.cert, testing::now()), X509_V_OK);
}

} // namespace
} // namespace talvora::pki

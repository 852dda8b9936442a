// What the certificate viewer shows, judged against what the openssl tool reports of the
// same certificate.
#include "support/command.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/certificate_details.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

namespace talvora::gui {
namespace {

using testing::hierarchy;

// The value of the fact labelled `label`; empty when there is none.
std::wstring value_of(std::vector<certificate_fact> const& facts, std::wstring const& label) {
    // The projection searches by label, and only the first fact with that label counts.
    auto const found = std::ranges::find(facts, label, &certificate_fact::label);
    // A missing label gives an empty value, so a comparison fails visibly instead of reading past
    // the end.
    return found == facts.end() ? std::wstring{} : found->value;
}

// What `openssl x509 <options>` says of a certificate file after the "=" of its answer.
std::wstring openssl_says(std::filesystem::path const& file, std::string const& options) {
    // The certificate file is quoted for the shell, and -noout limits the answer to the requested
    // line.
    auto said = testing::run_command("openssl x509 -noout " + options + " -in " +
                                     testing::shell_quote(file.string()))
                    .output;
    // For "sha1 Fingerprint=AB:CD:EF\n" this keeps "AB:CD:EF\n"; when there is no '=', npos + 1
    // wraps to 0 and the whole answer is kept.
    said = said.substr(said.find('=') + 1);
    // Removing colons and newlines turns "AB:CD:EF\n" into "ABCDEF", the form the viewer is
    // expected to show.
    std::erase_if(said, [](char c) { return c == ':' || c == '\n'; });
    return text::utf8_to_wide_lenient(said);
}

class certificate_details_test : public testing::store_fixture {};

TEST_F(certificate_details_test, general_facts_and_fields_agree_with_openssl) {
    auto const& signer = hierarchy().signer;
    // The same certificate is written as PEM so that the openssl tool reads exactly what the
    // viewer is given.
    auto const pem = folder_.write("signer.pem", testing::to_pem(signer.cert));
    auto const general = general_facts(signer.cert);
    // The subject is searched rather than compared, since the formatted name holds more than the
    // common name.
    EXPECT_NE(value_of(general, L"Subject").find(L"CN = Alice Signer"), std::wstring::npos)
        << value_of(general, L"Subject");
    EXPECT_NE(value_of(general, L"Issuer").find(L"CN = Talvora Test Signing CA"),
              std::wstring::npos)
        << value_of(general, L"Issuer");
    // The serial and the thumbprints must match openssl's hex exactly, including letter case, once
    // the colons are removed.
    EXPECT_EQ(value_of(general, L"Serial number"), openssl_says(pem, "-serial"));
    EXPECT_EQ(value_of(general, L"SHA-1 thumbprint"), openssl_says(pem, "-fingerprint -sha1"));
    EXPECT_EQ(value_of(general, L"SHA-256 thumbprint"), openssl_says(pem, "-fingerprint -sha256"));
    EXPECT_FALSE(value_of(general, L"Valid to").empty());

    auto const fields = certificate_fields(signer.cert);
    EXPECT_EQ(value_of(fields, L"Version"), L"3");
    EXPECT_EQ(value_of(fields, L"Public key"), L"RSA (2048 bits)");
    EXPECT_NE(value_of(fields, L"X509v3 Subject Alternative Name").find(L"email:"),
              std::wstring::npos);
}

TEST_F(certificate_details_test, the_chain_gives_each_elements_status_and_where_it_breaks) {
    auto const& h = hierarchy();
    // With only the intermediate known and no root, the chain stops after two elements, at
    // OpenSSL's "unable to get local issuer certificate".
    pki::cert_store::open_system(L"CA").add(h.intermediate.cert);
    auto const broken = chain_facts(h.signer.cert, testing::now());
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_NE(broken.back().value.find(L"unable to get local issuer certificate"),
              std::wstring::npos)
        << broken.back().value;

    // Trusting the root completes the chain to three elements.
    pki::cert_store::open_system(L"ROOT").add(h.root.cert);
    // The signer's serial is read as a long so it can be listed in the intermediate's revocation
    // list.
    long const signer_serial = ASN1_INTEGER_get(X509_get_serialNumber(h.signer.x509()));
    // The root's list revokes nothing, while the intermediate's list revokes the signer for key
    // compromise as of a day ago, so the revocation is already in force.
    for (auto const& [name, list] :
         {std::pair{"root.crl", testing::make_crl(h.root, {})},
          std::pair{"intermediate.crl",
                    testing::make_crl(h.intermediate, {{signer_serial, CRL_REASON_KEY_COMPROMISE,
                                                        testing::now() - testing::day}})}})
        pki::import_crl_file(
            folder_.write(name, {reinterpret_cast<char const*>(list.data()), list.size()}));
    // Elements run from the signer up to the root, and each is labelled by its display name.
    auto const whole = chain_facts(h.signer.cert, testing::now());
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0].label, h.signer.cert.name(pki::name_kind::display));
    EXPECT_EQ(whole[0].value, pki::status_text(pki::certificate_status::revoked_key_compromise));
    EXPECT_EQ(whole[1].label, h.intermediate.cert.name(pki::name_kind::display));
    EXPECT_EQ(whole[1].value, pki::status_text(pki::certificate_status::valid));
    // The root's status is not pinned; only its place at the top is.
    EXPECT_EQ(whole[2].label, h.root.cert.name(pki::name_kind::display));
}

} // namespace
} // namespace talvora::gui

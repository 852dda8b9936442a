// The signing wizard's choices without a window: what it starts on, what it refuses, and
// what it hands over for signing.
#include "support/raised_by.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/gui/signing_wizard_model.hpp"

#include <gmock/gmock.h>

namespace talvora::gui {
namespace {

using ::testing::Contains;
using ::testing::Pair;

// A code-signing certificate issued by the test hierarchy's intermediate. As a function-local
// static it is made once and shared by every test here.
testing::issued const& vendor() {
    static testing::issued const issued =
        testing::make_certificate({.common_name = "Plug-in Vendor",
                                   .extended_usages = {pki::code_signing_usage},
                                   .key_slot = 6},
                                  &testing::hierarchy().intermediate);
    return issued;
}

// A TSA URL is offered but no client certificate. Choices still start with an empty tsa_url, so
// timestamping starts off. The signature file is the plug-in path with ".p7s" appended.
TEST(signing_wizard_model, starts_on_the_offered_certificate_sha256_and_no_timestamp) {
    signing_wizard_model const model{
        {"/work/tool.tvaplgsig", vendor().cert}, L"http://tsa.example.org/tsr", std::nullopt};
    auto const choices = model.choices();
    EXPECT_EQ(choices.signer.thumbprint(), vendor().cert.thumbprint());
    EXPECT_EQ(choices.digest, pki::signature_digest::sha256);
    EXPECT_EQ(choices.tsa_url, L"");
    EXPECT_EQ(model.signature_file(), "/work/tool.tvaplgsig.p7s");
    EXPECT_THAT(model.summary(), Contains(Pair(L"Timestamp: ", L"None")));
}

// Rows: with a URL and timestamp asked, the URL is handed over. With a URL but timestamp not
// asked, it is empty. With timestamp asked but no URL, it is also empty. The client certificate is
// handed over exactly when a URL is.
TEST(signing_wizard_model, hands_over_what_the_user_chose) {
    auto const client = testing::hierarchy().signer.cert;
    struct row {
        std::wstring tsa_url;
        bool timestamp_asked;
        std::wstring expected_url;
    };
    for (auto const& r : {row{L"http://tsa.example.org/tsr", true, L"http://tsa.example.org/tsr"},
                          row{L"http://tsa.example.org/tsr", false, L""}, row{L"", true, L""}}) {
        signing_wizard_model model{{"/work/tool.tvaplgsig", vendor().cert}, r.tsa_url, client};
        // The digest choice is checked in every row to show it does not depend on the timestamp
        // choice.
        model.set_digest(pki::signature_digest::sha1);
        model.set_timestamp(r.timestamp_asked);
        auto const choices = model.choices();
        EXPECT_EQ(choices.digest, pki::signature_digest::sha1);
        EXPECT_EQ(choices.tsa_url, r.expected_url);
        EXPECT_EQ(choices.tsa_client_certificate.has_value(), !r.expected_url.empty());
        EXPECT_THAT(model.summary(), Contains(Pair(L"Digest: ", L"SHA-1")));
    }
}

// The hierarchy's signer certificate lacks the code-signing usage. certificate_problem describes
// that, and choices() raises cert_e_wrong_usage instead of handing it over.
TEST(signing_wizard_model, a_certificate_without_the_code_signing_usage_is_refused) {
    signing_wizard_model model{
        {"/work/tool.tvaplgsig", testing::hierarchy().signer.cert}, L"", std::nullopt};
    EXPECT_EQ(model.certificate_problem(),
              L"The certificate cannot sign code: it does not have the code-signing usage.");
    EXPECT_EQ(testing::raised_by([&] { model.choices(); }).code(), error_code::cert_e_wrong_usage);

    // Replacing the certificate clears the problem, and choices() then succeeds with the new
    // signer.
    model.set_certificate(vendor().cert);
    EXPECT_EQ(model.certificate_problem(), L"");
    EXPECT_EQ(model.choices().signer.thumbprint(), vendor().cert.thumbprint());
}

} // namespace
} // namespace talvora::gui

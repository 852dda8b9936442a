/*
 * Tests for the two ways a plug-in file is accepted: a publisher signature file checked against
 * the built-in certificate, and a detached code signature checked through the system's trust
 * stores. publisher_test writes the plug-in into the fixture's folder, and its signature files sit
 * beside it under the plug-in's name plus a suffix. code_signature_test adds code signatures and
 * trust in the root of the shared test hierarchy. The tests then show the order accept_plugin
 * takes: the publisher's approval is checked first, and the code signature is checked only when
 * that approval does not hold.
 */
#include "support/publisher_approval.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/wintrust.hpp"

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using testing::hierarchy;
using testing::raised_by;
using testing::read_file;

// Every test writes its signature files next to plugin_, named after it: ".tvasig" for the
// publisher's approval and ".p7s" for a code signature.
class publisher_test : public testing::store_fixture {
protected:
    // A publisher signature file made with the openssl tool and the development key.
    std::string publisher_signature(std::string const& content, std::string const& metadata) const {
        // Signs the content and metadata given, not what plugin_ holds, so a test can make a
        // signature that does not match the file.
        return testing::publisher_signature(folder_.path(), content, metadata);
    }

    // The same bytes later passed as content to publisher_signature, so a signature made from that
    // text matches this file until a test rewrites it.
    std::filesystem::path const plugin_ =
        folder_.write("signer.tvaplgsig", "plug-in library bytes");
};

TEST_F(publisher_test, the_built_in_certificate_is_the_one_chosen_at_build_time) {
    auto const der = read_file(std::filesystem::path{TALVORA_SOURCE_DIR} /
                               "resources/publisher/development-publisher.cer");
    // Compares the certificate's DER bytes with the file from the source tree, byte for byte.
    EXPECT_EQ(publisher_auth::built_in_certificate().encoded().as_chars(), der);
}

TEST_F(publisher_test, a_signature_file_proves_exactly_its_file_and_metadata) {
    std::string const content = "plug-in library bytes";
    std::string const good = publisher_signature(content, "");
    std::string const with_metadata = publisher_signature(content, "<metadata/>");
    std::string changed_metadata = with_metadata;
    // Index 10 lies past the 8-character prefix, inside "<metadata/>", so only the signed metadata
    // changes.
    changed_metadata[10] ^= 1;
    std::string const other_file = publisher_signature("other bytes", "");

    struct row {
        char const* what;
        std::string signature_file;
        bool accepted;
    };
    for (auto const& r : {
             // Each row overwrites the one signature file, so every check sees only that row's
             // signature.
             row{"correct", good, true},
             row{"with metadata", with_metadata, true},
             row{"metadata changed", changed_metadata, false},
             row{"made for another file", other_file, false},
             row{"prefix not hexadecimal", "0000000G" + good.substr(8), false},
             row{"prefix in lower case", "0000000b<metadata/>" + with_metadata.substr(19), false},
             row{"prefix longer than the file", "FFFFFFFF", false},
             row{"empty", "", false},
         }) {
        // The "prefix in lower case" row drops 19 characters, the 8-character prefix plus the 11
        // of "<metadata/>", so it differs from "with metadata" only in its prefix.
        folder_.write("signer.tvaplgsig.tvasig", r.signature_file);
        // With false, authenticate reports a rejection as false instead of raising.
        EXPECT_EQ(publisher_auth::authenticate(plugin_, false), r.accepted) << r.what;
    }

    folder_.write("signer.tvaplgsig.tvasig", good);
    // The signature is still a good one, but it was made for the old bytes, so the changed file
    // fails the hash comparison.
    folder_.write("signer.tvaplgsig", "plug-in library bytes, changed");
    EXPECT_FALSE(publisher_auth::authenticate(plugin_, false));
    auto const error = raised_by([&] { publisher_auth::authenticate(plugin_, true); });
    // A raised rejection names the plug-in's path as its message.
    EXPECT_EQ(error.message(), plugin_.wstring());
    EXPECT_EQ(error.code(), error_code::invalid_image_hash);
}

// Nothing in this test writes a ".tvasig" file, so the absence alone decides the result: false, or
// invalid_image_hash when asked to raise.
TEST_F(publisher_test, a_missing_signature_file_fails_quietly_unless_asked_to_raise) {
    EXPECT_FALSE(publisher_auth::authenticate(plugin_, false));
    EXPECT_EQ(raised_by([&] { publisher_auth::authenticate(plugin_, true); }).code(),
              error_code::invalid_image_hash);
}

class code_signature_test : public publisher_test {
protected:
    void sign_with(testing::issued const& signer) const {
        // Writes a detached code signature by the signer into the folder, as the ".p7s" file next
        // to plugin_.
        testing::write_code_signature(plugin_, signer, folder_.path());
    }
    // Adds the hierarchy's root to the system ROOT store, which is the step that turns the
    // untrusted-root failure into success.
    void trust_root() const { cert_store::open_system(L"ROOT").add(hierarchy().root.cert); }

    // Carries the code-signing extended key usage and is issued by the shared intermediate, so it
    // chains up to the root that trust_root adds.
    testing::issued const code_signer_ = testing::make_certificate(
        {.common_name = "Plug-in Vendor", .extended_usages = {"1.3.6.1.5.5.7.3.3"}, .key_slot = 6},
        &hierarchy().intermediate);
};

TEST_F(code_signature_test, a_trusted_signer_with_the_code_signing_usage_is_accepted) {
    sign_with(code_signer_);
    trust_root();
    EXPECT_TRUE(verify_trust(plugin_, false));
    EXPECT_TRUE(accept_plugin(plugin_));
}

// The steps build on each other: each one fixes the failure before it, so each code shows the next
// check in order.
TEST_F(code_signature_test, each_failure_says_why) {
    // Calls verify_trust with false, which raises on failure, the opposite of authenticate's flag.
    auto const code_of = [this] { return raised_by([&] { verify_trust(plugin_, false); }).code(); };
    EXPECT_EQ(code_of(), error_code::trust_e_nosignature);

    sign_with(code_signer_);
    EXPECT_EQ(code_of(), error_code::cert_e_untrusted_root);

    trust_root();
    folder_.write("signer.tvaplgsig", "plug-in library bytes!");
    EXPECT_EQ(code_of(), error_code::trust_e_bad_digest);

    folder_.write("signer.tvaplgsig", "plug-in library bytes");
    // The hierarchy's plain signer chains to the same trusted root, so the only check it fails is
    // the usage.
    sign_with(hierarchy().signer); // no code-signing usage
    EXPECT_EQ(code_of(), error_code::cert_e_wrong_usage);
    EXPECT_EQ(raised_by([&] { verify_trust(plugin_, false); }).message(),
              L"Error verifying signature");
    // With true, verify_trust returns false instead of raising.
    EXPECT_FALSE(verify_trust(plugin_, true));

    // Junk in the code signature file counts as having no signature, not as a decoding error.
    folder_.write("signer.tvaplgsig.p7s", "junk");
    EXPECT_EQ(code_of(), error_code::trust_e_nosignature);
}

TEST_F(code_signature_test, the_publishers_approval_comes_first) {
    folder_.write("signer.tvaplgsig.tvasig", publisher_signature("plug-in library bytes", ""));
    EXPECT_TRUE(accept_plugin(plugin_)); // no code signature needed

    folder_.write("signer.tvaplgsig.tvasig", "00000000broken");
    // With a broken approval and no code signature, accept_plugin raises instead of returning
    // false.
    EXPECT_THROW(accept_plugin(plugin_), winapi_error);
    sign_with(code_signer_);
    trust_root();
    // A valid code signature still admits the plug-in past the broken approval.
    EXPECT_TRUE(accept_plugin(plugin_));
}

// A plug-in is read once and those bytes are loaded; both checks prove the bytes they are
// given, whatever the file on disk holds by then.
TEST_F(code_signature_test, the_checks_of_bytes_read_prove_those_bytes) {
    std::string_view const approved = "plug-in library bytes";
    std::string_view const other = "plug-in library bytes, swapped";
    auto const bytes = [](std::string_view text) {
        // Views the text's bytes without copying; the views stay valid because they point into
        // string literals.
        return std::span{reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
    };
    folder_.write("signer.tvaplgsig.tvasig", publisher_signature(std::string{approved}, ""));
    sign_with(code_signer_);
    trust_root();
    // The file on disk now differs from the approved bytes, so results that follow the given bytes
    // and not the file show which one the checks read.
    folder_.write("signer.tvaplgsig", other);

    EXPECT_TRUE(publisher_auth::authenticate(plugin_, bytes(approved), false));
    EXPECT_FALSE(publisher_auth::authenticate(plugin_, bytes(other), false));
    EXPECT_EQ(raised_by([&] { publisher_auth::authenticate(plugin_, bytes(other), true); }).code(),
              error_code::invalid_image_hash);
    EXPECT_TRUE(verify_trust(plugin_, bytes(approved), false));
    EXPECT_EQ(raised_by([&] { verify_trust(plugin_, bytes(other), false); }).code(),
              error_code::trust_e_bad_digest);
    EXPECT_FALSE(verify_trust(plugin_, bytes(other), true));
}

} // namespace
} // namespace talvora::pki

// tamberil, the plug-in with which a publisher approves plug-in files: loaded as the host
// loads a signer plug-in, its approvals judged by openssl and by the host.

#include "plugins/test_plugin_folder.hpp"
#include "support/publisher_approval.hpp"
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/plugins/pluggable_signer.hpp"
#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/signer_plugin.hpp"

#include <fstream>

#include <gmock/gmock.h>

namespace talvora::plugins {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::raised_by;
using testing::read_file;
using ::testing::StartsWith;

// Message given to private_keys::store for the case where the publisher's test key cannot be
// stored.
constexpr localisation::catalogue_message storing_failed{localisation::uncatalogued,
                                                         L"Cannot store the test key"};

// Fixture whose selector records the purpose of each certificate choice and counts the choices.
// While cancel_choice_ is set, the selector returns no certificate. The destructor restores the
// previous selector.
class tamberil_test : public testing::plugin_folder_test {
protected:
    // The publisher's certificate and key in "My"; the scripted prompt knows the passphrase
    // and the scripted certificate choice takes the publisher's certificate.
    tamberil_test() {
        auto const& publisher = testing::development_publisher();
        pki::private_keys::store(publisher.cert.thumbprint(), *publisher.key, "publisher key",
                                 storing_failed);
        pki::cert_store::open_system(L"My").add(publisher.cert);
        passphrase_answer = "publisher key";
        // The previous selector is kept so the destructor can put it back.
        previous_selector_ = pki::set_certificate_selector(
            [this](pki::cert_store const& store,
                   pki::certificate_request const& request) -> std::optional<pki::certificate> {
                purposes_.push_back(request.purpose);
                ++choices_;
                if (cancel_choice_) {
                    return std::nullopt;
                }
                return store.find(testing::development_publisher().cert.thumbprint());
            });
    }
    ~tamberil_test() override { pki::set_certificate_selector(previous_selector_); }

    static signer_plugin tamberil() {
        // Loaded without an approval of its own, through plugin_templ<unauthorized_file>, then
        // bound as a signer plug-in.
        return signer_plugin::bind(plugin_templ<unauthorized_file>::load(TEST_PLUGIN_TAMBERIL));
    }

    std::string openssl_verdict(std::filesystem::path const& file) const {
        // openssl's output when it checks the file's approval. Tests look in it for "Verified OK".
        return testing::openssl_verdict_on_approval(file, scratch_);
    }

    int choices_ = 0;
    std::vector<std::wstring> purposes_; // what each certificate choice was for
    bool cancel_choice_ = false;

private:
    pki::certificate_selector previous_selector_;
};

TEST_F(tamberil_test, it_names_itself_and_keeps_no_context) {
    auto const plugin = tamberil();
    EXPECT_EQ(plugin.common().id(), L"63A8C381-F8F2-441e-89A3-427604D2CA7D");
    EXPECT_EQ(plugin.common().name(), L"Talvora Plug-In approval signer");
    EXPECT_EQ(plugin.common().context(), nullptr);
}

TEST_F(tamberil_test, it_accepts_plugin_libraries_without_running_them) {
    std::filesystem::create_directories(plugins_ / "folder.tvaplgsig");
    struct row {
        std::filesystem::path file;
        bool accepted;
    };
    // Plug-in libraries are accepted whether or not they are approved, tamberil's own included.
    // These are refused: a library lacking an export, the running executable, files that are no
    // library, a folder and a missing path.
    for (auto const& r : {
             row{install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig"), true},
             row{install(TEST_PLUGIN_UNAPPROVED_SIGNER, "unapproved.tvaplgsig"), true},
             row{TEST_PLUGIN_TAMBERIL, true},
             row{install(TEST_PLUGIN_CLEANUP_LACKING_SIGNER, "lacking.tvaplgsig"), false},
             row{"/proc/self/exe", false},
             row{folder_.write("plugins/text.tvaplgsig", "a text file"), false},
             row{folder_.write("plugins/empty.tvaplgsig", ""), false},
             row{folder_.write("plugins/elf-magic.tvaplgsig", "\x7f"
                                                              "ELF\x02\x01\x01"),
                 false},
             row{plugins_ / "folder.tvaplgsig", false},
             row{plugins_ / "missing.tvaplgsig", false},
         }) {
        EXPECT_EQ(tamberil().can_sign_file(r.file), r.accepted) << r.file;
    }
    // Neither plug-in wrote to the log, so judging them ran none of their code.
    EXPECT_THAT(log(), Not(Contains(StartsWith("unapproved"))));
    EXPECT_THAT(log(), Not(Contains(StartsWith("first"))));
}

TEST_F(tamberil_test, the_host_loads_a_plugin_it_approved_until_one_byte_changes) {
    auto const plugin = install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig");
    {
        std::vector<signer_plugin> plugins;
        plugins.push_back(tamberil());
        // The temporary signer is destroyed at the end of the block, before the approval file is
        // read.
        pluggable_signer{std::move(plugins)}.sign(plugin);
    }
    auto const approval = read_file(pki::publisher_auth::signature_file(plugin));
    // An approval is eight zero characters followed by 256 more bytes.
    EXPECT_EQ(approval.size(), 8u + 256u);
    EXPECT_EQ(approval.substr(0, 8), "00000000");
    EXPECT_THAT(openssl_verdict(plugin), HasSubstr("Verified OK"));
    // Both openssl and the host accept the approval of the unchanged file.
    EXPECT_EQ(load_plugin(plugin).approved_by(), approval::publisher_signature);

    std::string changed = read_file(plugin);
    // Flipping one bit in the middle of the library must make the host refuse it.
    changed[changed.size() / 2] ^= 1;
    std::ofstream{plugin, std::ios::binary} << changed;
    EXPECT_EQ(raised_by([&] { load_plugin(plugin); }).message(), L"Error verifying signature");
}

TEST_F(tamberil_test, an_empty_file_is_approved_and_approving_again_replaces_the_file) {
    auto plugin = tamberil();
    auto const empty = folder_.write("plugins/empty.tvaplgsig", "");
    auto const approval_file = pki::publisher_auth::signature_file(empty);
    // An old approval file of 1000 bytes is already there. Signing must replace it, not add to it,
    // so the result has the usual size.
    folder_.write("plugins/empty.tvaplgsig.tvasig", std::string(1000, 'x'));

    plugin.sign_file(empty);
    auto const approval = read_file(approval_file);
    EXPECT_EQ(approval.size(), 8u + 256u);
    EXPECT_EQ(approval.substr(0, 8), "00000000");
    EXPECT_THAT(openssl_verdict(empty), HasSubstr("Verified OK"));

    folder_.write("plugins/empty.tvaplgsig.tvasig", "changed by hand");
    // The hand-changed approval file is overwritten with the same approval as before.
    plugin.sign_file(empty);
    EXPECT_EQ(read_file(approval_file), approval); // RSA PKCS#1 v1.5 signatures repeat
    // Both approvals used a single certificate choice.
    EXPECT_EQ(choices_, 1);
}

TEST_F(tamberil_test, a_cancelled_choice_fails_that_file_and_the_next_file_asks_again) {
    auto const a = install(TEST_PLUGIN_FIRST_SIGNER, "a.tvaplgsig");
    auto const b = install(TEST_PLUGIN_FIRST_SIGNER, "b.tvaplgsig");
    auto const c = install(TEST_PLUGIN_FIRST_SIGNER, "c.tvaplgsig");
    std::vector<signer_plugin> plugins;
    plugins.push_back(tamberil());
    pluggable_signer signer{std::move(plugins)};

    // Cancelling fails file a only. The next file asks again, so three files take two choices, and
    // b and c share the second.
    cancel_choice_ = true;
    auto const error = raised_by([&] { signer.sign(a); });
    EXPECT_EQ(error.message(), L"Error getting certificate from user");
    EXPECT_EQ(error.code(), error_code::cancelled);
    cancel_choice_ = false;
    signer.sign(b);
    signer.sign(c);

    EXPECT_EQ(choices_, 2);
    EXPECT_EQ(purposes_, std::vector<std::wstring>(2, L"Approval of plug-in files"));
    // The cancelled file gets no approval file.
    EXPECT_FALSE(std::filesystem::exists(pki::publisher_auth::signature_file(a)));
    EXPECT_THAT(openssl_verdict(c), HasSubstr("Verified OK"));
}

TEST_F(tamberil_test, a_file_that_is_no_plugin_is_not_signed) {
    auto const text = folder_.write("notes.txt", "a text file");
    std::vector<signer_plugin> plugins;
    plugins.push_back(tamberil());
    pluggable_signer signer{std::move(plugins)};
    auto const error = raised_by([&] { signer.sign(text); });
    EXPECT_EQ(error.message(), L"Error signing file");
    EXPECT_EQ(error.code(), error_code::not_supported);
    // The file is refused before any certificate is asked for.
    EXPECT_EQ(choices_, 0);
    // The refused file gets no approval file.
    EXPECT_FALSE(std::filesystem::exists(pki::publisher_auth::signature_file(text)));
}

} // namespace
} // namespace talvora::plugins

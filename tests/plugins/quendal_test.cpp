// quendal, the plug-in that signs files through the signing wizard: loaded as the host loads
// a signer plug-in and driven through its exports as a signing batch drives it, with a
// scripted wizard in place of the windowed programs' one.

#include "plugins/test_plugin_folder.hpp"
#include "support/raised_by.hpp"
#include "support/test_pki.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/signing_wizard.hpp"
#include "talvora/plugins/pluggable_signer.hpp"
#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/signer_plugin.hpp"

#include <deque>
#include <fstream>

#include <gmock/gmock.h>

namespace talvora::plugins {
namespace {

using ::testing::ElementsAre;
using testing::raised_by;

// Message for private_keys::store to use if the vendor's test key cannot be stored.
constexpr localisation::catalogue_message storing_failed{localisation::uncatalogued,
                                                         L"Cannot store the test key"};

// Fixture that puts a scripted certificate selector and signing wizard in place for each test and
// restores the previous ones when done. choices_, cancels_ and offered_ let a test script the
// wizard and see what it was shown.
class quendal_test : public testing::plugin_folder_test {
protected:
    // A code-signing certificate with its key in "My" and its chain in "CA" and "ROOT", chosen
    // whenever a certificate is asked for; the wizard takes what it is offered unless told to
    // cancel.
    quendal_test() {
        pki::private_keys::store(vendor_.cert.thumbprint(), *vendor_.key, "vendor key",
                                 storing_failed);
        pki::cert_store::open_system(L"My").add(vendor_.cert);
        pki::cert_store::open_system(L"CA").add(testing::hierarchy().intermediate.cert);
        pki::cert_store::open_system(L"ROOT").add(testing::hierarchy().root.cert);
        passphrase_answer = "vendor key";
        // Counts each choice and always returns the vendor certificate from the store it is given.
        // The previous selector is kept so the destructor can put it back.
        previous_selector_ = pki::set_certificate_selector(
            [this](pki::cert_store const& store,
                   pki::certificate_request const&) -> std::optional<pki::certificate> {
                ++choices_;
                return store.find(vendor_.cert.thumbprint());
            });
        previous_wizard_ =
            pki::set_signing_wizard([this](pki::signing_wizard_request const& request)
                                        -> std::optional<pki::code_signing_choices> {
                offered_.push_back(request.file.filename().string() + " " +
                                   thumbprint_of(request.preselected));
                // One entry of cancels_ is used up per wizard shown. When cancels_ is empty, the
                // wizard accepts.
                bool const cancel = !cancels_.empty() && cancels_.front();
                if (!cancels_.empty()) {
                    cancels_.pop_front();
                }
                if (cancel) {
                    return std::nullopt;
                }
                // Accepting keeps the certificate the wizard started on.
                return pki::code_signing_choices{request.preselected};
            });
    }
    ~quendal_test() override {
        pki::set_signing_wizard(previous_wizard_);
        pki::set_certificate_selector(previous_selector_);
    }

    // Copies the digits into a std::string, so the thumbprint can be joined with a file name in
    // offered_.
    static std::string thumbprint_of(pki::certificate const& cert) {
        auto const hex = cert.thumbprint(); // hexadecimal digits only
        return {hex.begin(), hex.end()};
    }

    static signer_plugin quendal() {
        // Loaded through plugin_templ<unauthorized_file>, so it loads without an approval file,
        // then bound as a signer plug-in.
        return signer_plugin::bind(plugin_templ<unauthorized_file>::load(TEST_PLUGIN_QUENDAL));
    }

    // Each call makes a new batch with quendal as its only plug-in.
    pluggable_signer batch() const {
        std::vector<signer_plugin> plugins;
        plugins.push_back(quendal());
        return pluggable_signer{std::move(plugins)};
    }

    // Issued under the test hierarchy's intermediate. The constructor puts that certificate in CA
    // and the root in ROOT, so the vendor's chain is in the stores.
    testing::issued const vendor_ =
        testing::make_certificate({.common_name = "Plug-in Vendor",
                                   .extended_usages = {pki::code_signing_usage},
                                   .key_slot = 6},
                                  &testing::hierarchy().intermediate);
    int choices_ = 0;
    std::deque<bool> cancels_;         // per wizard shown: whether the user cancels it
    std::vector<std::string> offered_; // per wizard shown: "FILE THUMBPRINT" it started on

private:
    pki::certificate_selector previous_selector_;
    pki::signing_wizard previous_wizard_;
};

TEST_F(quendal_test, it_names_itself_keeps_no_context_and_accepts_every_file) {
    auto const plugin = quendal();
    EXPECT_EQ(plugin.common().id(), L"5D76B1E6-B36C-4d85-8EEC-581EFD8D478F");
    EXPECT_EQ(plugin.common().name(), L"Talvora CryptUI-based file signer");
    EXPECT_EQ(plugin.common().context(), nullptr);
    // A text file, a path that does not exist and quendal's own library: each must be accepted.
    for (auto const& file : {folder_.write("notes.txt", "text"), plugins_ / "missing.bin",
                             std::filesystem::path{TEST_PLUGIN_QUENDAL}}) {
        EXPECT_TRUE(plugin.can_sign_file(file)) << file;
    }
}

TEST_F(quendal_test, a_cancelled_wizard_fails_that_file_only_and_the_next_wizard_opens) {
    auto const a = folder_.write("a.txt", "first");
    auto const b = folder_.write("b.txt", "second");
    auto const c = folder_.write("c.txt", "third");
    // Only the second wizard is cancelled.
    cancels_ = {false, true, false};
    auto signer = batch();

    signer.sign(a);
    auto const error = raised_by([&] { signer.sign(b); });
    signer.sign(c);

    EXPECT_EQ(error.message(), L"Error signing file");
    EXPECT_EQ(error.code(), error_code::cancelled);
    EXPECT_EQ(choices_, 1); // the certificate is chosen once for the batch
    auto const vendor = thumbprint_of(vendor_.cert);
    // Every wizard starts on the vendor certificate, including the one after the cancel.
    EXPECT_THAT(offered_, ElementsAre("a.txt " + vendor, "b.txt " + vendor, "c.txt " + vendor));
    EXPECT_TRUE(pki::verify_trust(a, false));
    // The cancelled file is left without a signature file.
    EXPECT_FALSE(std::filesystem::exists(pki::code_signature_file(b)));
    EXPECT_TRUE(pki::verify_trust(c, false));
}

TEST_F(quendal_test, the_host_loads_a_plugin_it_signed_until_one_byte_changes) {
    auto const plugin = install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig");
    // Signing the plug-in with quendal is enough for the host to approve it by its code signature.
    batch().sign(plugin);
    EXPECT_EQ(load_plugin(plugin).approved_by(), approval::code_signature);

    std::ifstream in{plugin, std::ios::binary};
    std::string bytes{std::istreambuf_iterator<char>{in}, {}};
    in.close();
    // Flips the lowest bit of the middle byte and rewrites the whole file. Verification of the
    // changed file must then fail.
    bytes[bytes.size() / 2] ^= 1;
    std::ofstream{plugin, std::ios::binary | std::ios::trunc} << bytes;
    EXPECT_EQ(raised_by([&] { load_plugin(plugin); }).message(), L"Error verifying signature");
}

TEST_F(quendal_test, without_a_wizard_in_the_program_no_file_is_signed) {
    // An empty wizard stands for a program that has none. Signing then fails as not supported and
    // writes nothing.
    pki::set_signing_wizard({});
    auto const file = folder_.write("a.txt", "first");
    auto const error = raised_by([&] { batch().sign(file); });
    EXPECT_EQ(error.message(), L"Error signing file");
    EXPECT_EQ(error.code(), error_code::not_supported);
    EXPECT_FALSE(std::filesystem::exists(pki::code_signature_file(file)));
}

} // namespace
} // namespace talvora::plugins

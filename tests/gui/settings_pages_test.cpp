/*
 * Tests for the read-then-apply cycle of the settings pages. Each page's read takes a snapshot of
 * the settings, the test edits that snapshot as a user would, and apply writes it back. Two
 * settings objects over one file stand for this program and another program that writes between
 * read and apply. The tests show which fields apply overwrites, and which ones it writes only when
 * the user changed them.
 */
#include "support/temp_folder.hpp"
#include "talvora/gui/settings_pages.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

// Both settings objects open the same file, so a write through other_program is what settings sees
// when it reads or applies afterwards.
class settings_pages_test : public ::testing::Test {
protected:
    testing::temp_folder folder;
    registry::sorvane_settings settings{
        std::make_shared<registry::settings_store>(folder / "settings")};
    // Another program writing the same settings file.
    registry::sorvane_settings other_program{
        std::make_shared<registry::settings_store>(folder / "settings")};
};

TEST_F(settings_pages_test, changing_only_the_language_applies_every_page_and_needs_a_restart) {
    // The stored language differs from the one the translator registry below is running in. read
    // reports the running language, not the stored one.
    settings.set_lang_code(L"de_DE"); // chosen earlier, not yet in use
    translation::translator_registry const languages{L"sk_SK"};
    auto general = general_page::read(settings, languages);
    auto signing = signing_page::read(settings);
    auto timestamping = timestamping_page::read(settings);
    EXPECT_EQ(general.lang_code, L"sk_SK"); // the language in use
    general.lang_code = L"en_US";
    // Meanwhile another program changed what the pages show.
    other_program.set_use_signer_plugins(true);
    other_program.set_tsa_url(L"http://elsewhere.example/tsa");

    // apply returns true because en_US differs from the language in use, so a restart is needed.
    // It writes en_US even though the stored value was de_DE.
    EXPECT_TRUE(general.apply(settings, languages));
    signing.apply(settings);
    timestamping.apply(settings);

    EXPECT_EQ(settings.lang_code(), L"en_US");
    // The other program's true is overwritten by the false the page read. The TSA URL likewise
    // goes back to the value read before the other program changed it.
    EXPECT_FALSE(settings.use_signer_plugins()); // as the page showed it
    EXPECT_EQ(settings.tsa_url(), timestamping.tsa_url);
}

TEST_F(settings_pages_test, the_language_in_use_is_no_change_and_is_not_written) {
    translation::translator_registry const languages{L"sk_SK"};
    auto general = general_page::read(settings, languages);
    other_program.set_lang_code(L"de_DE");

    // lang_code is still the running sk_SK, so the page counts as unchanged. apply returns false
    // and writes nothing, and the other program's de_DE survives.
    EXPECT_FALSE(general.apply(settings, languages)); // no restart
    EXPECT_EQ(settings.lang_code(), L"de_DE");
}

TEST_F(settings_pages_test, a_preselected_hash_is_written_or_erased_only_when_changed) {
    // Each row names a case, an action done to a pending_hash, and the hash both settings must
    // hold after apply.
    struct case_row {
        char const* what;
        std::function<void(pending_hash&)> action;
        std::wstring expected; // after another program stored "B0B0"
    };
    std::vector<case_row> const cases{
        {"untouched", [](pending_hash&) {}, L"B0B0"},
        {"cleared", [](pending_hash& pending) { pending.clear(); }, L""},
        {"picked", [](pending_hash& pending) { pending.preselect(L"C0C0"); }, L"C0C0"},
        {"picked then cleared",
         [](pending_hash& pending) {
             pending.preselect(L"C0C0");
             pending.clear();
         },
         L""},
    };
    // Each row resets both hashes to A0A0, reads the pages, applies the row's action to both
    // pending hashes, and then lets the other program store B0B0 before applying. Untouched keeps
    // B0B0, and cleared erases it. Picked writes C0C0. Picked then cleared ends empty, so the
    // latest action decides.
    for (auto const& row : cases) {
        SCOPED_TRACE(row.what);
        settings.set_preselected_cert_hash(L"A0A0");
        settings.set_preselected_auth_cert_hash(L"A0A0");
        auto signing = signing_page::read(settings);
        auto timestamping = timestamping_page::read(settings);
        EXPECT_EQ(signing.signer.hash, L"A0A0");
        row.action(signing.signer);
        // The timestamping page's authentication hash gets the same action and is checked through
        // preselected_auth_cert_hash.
        row.action(timestamping.authentication);
        other_program.set_preselected_cert_hash(L"B0B0");
        other_program.set_preselected_auth_cert_hash(L"B0B0");

        signing.apply(settings);
        timestamping.apply(settings);

        EXPECT_EQ(settings.preselected_cert_hash(), row.expected);
        EXPECT_EQ(settings.preselected_auth_cert_hash(), row.expected);
    }
}

} // namespace
} // namespace talvora::gui

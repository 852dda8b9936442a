/*
 * Tests the file-backed settings store that two program settings objects share. The fixture builds
 * one settings_store over a file in a temporary folder and hands it to a sorvane_settings and a
 * dormisk_settings. The tests check four things: the defaults on a first start, that each setter's
 * value comes back through a newly built reader, which values the two programs share, and how
 * hand-written values of the wrong type or with unknown words fall back. They also check the
 * expansion of expandable strings, that clearing a value deletes it, and that a failed write is
 * silent. The last two tests cover how a language code is derived from the locale environment
 * variables.
 */
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "talvora/registry/settings.hpp"

#include <gtest/gtest.h>

namespace talvora::registry {
namespace {

using testing::env_guard;
using testing::temp_folder;

// Members are built in declaration order, so folder_ exists before store_ names a file inside it,
// and store_ exists before the two program objects take it.
class settings_test : public ::testing::Test {
protected:
    // Overwrites the same "settings" file the store reads, in its text form of a bracketed key
    // line and "Name = type:value" lines. This plants values no setter would write.
    void hand_edit(std::string const& text) const { folder_.write("settings", text); }

    temp_folder folder_;
    // Both program objects hold this one store, which is how a value set through one can be read
    // through the other.
    std::shared_ptr<settings_store> store_ = std::make_shared<settings_store>(folder_ / "settings");
    sorvane_settings sorvane_{store_};
    dormisk_settings dormisk_{store_};
};

// Reading defaults must not create the settings file; the last check confirms the file is still
// absent.
TEST_F(settings_test, every_setting_has_its_default_on_a_first_start) {
    // With LC_ALL set, the default language code comes from the locale with its encoding suffix
    // dropped: "de_AT.UTF-8" gives "de_AT".
    env_guard const lang{"LC_ALL", "de_AT.UTF-8"};
    EXPECT_EQ(sorvane_.lang_code(), L"de_AT");
    EXPECT_FALSE(sorvane_.use_all_stores());
    EXPECT_EQ(sorvane_.picked_cert_hash(), L"");
    // These getters belong to the common base, so each program must show the same defaults through
    // it.
    for (program_settings const* p : {static_cast<program_settings const*>(&sorvane_),
                                      static_cast<program_settings const*>(&dormisk_)}) {
        EXPECT_EQ(p->preselected_cert_hash(), L"");
        EXPECT_EQ(p->preselected_auth_cert_hash(), L"");
        EXPECT_EQ(p->tsa_url(), default_tsa_url);
        EXPECT_TRUE(p->timestamping_enabled());
        EXPECT_TRUE(p->do_app_close_query());
        // The window position and size are optional and stay empty until something is stored.
        EXPECT_FALSE(p->window_position());
        EXPECT_FALSE(p->window_size());
    }
    EXPECT_EQ(sorvane_.do_sign_metadata(), metadata_decision::ask);
    EXPECT_FALSE(sorvane_.use_signer_plugins());
    EXPECT_FALSE(sorvane_.allow_multiple_instances());
    EXPECT_EQ(dormisk_.signing_location(), L"");
    EXPECT_EQ(dormisk_.signing_reason(), L"");
    EXPECT_EQ(dormisk_.signing_contact_info(), L"");
    EXPECT_FALSE(dormisk_.sha256_signatures());
    EXPECT_FALSE(std::filesystem::exists(store_->file()));
}

// Every value is set through the fixture's objects and then read through a newly built
// sorvane_settings on the same store. A match therefore comes from the store, not from state kept
// in the object that wrote it.
TEST_F(settings_test, every_setter_is_read_back_by_its_getter) {
    sorvane_.set_lang_code(L"cs_CZ");
    sorvane_.set_use_all_stores(true);
    sorvane_.set_picked_cert_hash(L"0A1B");
    sorvane_.set_preselected_cert_hash(L"AA");
    sorvane_.set_preselected_auth_cert_hash(L"BB");
    sorvane_.set_tsa_url(L"http://127.0.0.1:3161/");
    sorvane_.set_timestamping_enabled(false);
    sorvane_.set_do_app_close_query(false);
    // A negative x is stored and read back unchanged, so the position is not limited to
    // non-negative numbers.
    sorvane_.set_window_position({-1200, 40});
    sorvane_.set_window_size({800, 600});
    sorvane_.set_do_sign_metadata(metadata_decision::never);
    sorvane_.set_use_signer_plugins(true);
    sorvane_.set_allow_multiple_instances(true);
    dormisk_.set_signing_location(L"Bratislava");
    dormisk_.set_signing_reason(L"Approval");
    dormisk_.set_signing_contact_info(L"signer@example.org");
    dormisk_.set_sha256_signatures(true);

    sorvane_settings const sorvane{store_};
    EXPECT_EQ(sorvane.lang_code(), L"cs_CZ");
    EXPECT_TRUE(sorvane.use_all_stores());
    EXPECT_EQ(sorvane.picked_cert_hash(), L"0A1B");
    EXPECT_EQ(sorvane.preselected_cert_hash(), L"AA");
    EXPECT_EQ(sorvane.preselected_auth_cert_hash(), L"BB");
    EXPECT_EQ(sorvane.tsa_url(), L"http://127.0.0.1:3161/");
    EXPECT_FALSE(sorvane.timestamping_enabled());
    EXPECT_FALSE(sorvane.do_app_close_query());
    ASSERT_TRUE(sorvane.window_position());
    EXPECT_EQ(sorvane.window_position()->x, -1200);
    EXPECT_EQ(sorvane.window_position()->y, 40);
    ASSERT_TRUE(sorvane.window_size());
    EXPECT_EQ(sorvane.window_size()->width, 800);
    EXPECT_EQ(sorvane.window_size()->height, 600);
    EXPECT_EQ(sorvane.do_sign_metadata(), metadata_decision::never);
    EXPECT_TRUE(sorvane.use_signer_plugins());
    EXPECT_TRUE(sorvane.allow_multiple_instances());
    // The dormisk-only values are read back through the object that set them.
    EXPECT_EQ(dormisk_.signing_location(), L"Bratislava");
    EXPECT_EQ(dormisk_.signing_reason(), L"Approval");
    EXPECT_EQ(dormisk_.signing_contact_info(), L"signer@example.org");
    EXPECT_TRUE(dormisk_.sha256_signatures());

    // The values above the program keys are shared; the rest are each program's own.
    EXPECT_EQ(dormisk_.lang_code(), L"cs_CZ");
    EXPECT_TRUE(dormisk_.use_all_stores());
    EXPECT_EQ(dormisk_.picked_cert_hash(), L"0A1B");
    // The TSA URL was set only through sorvane_, so dormisk_ still gives default_tsa_url. The same
    // holds for the preselected hash on the next line.
    EXPECT_EQ(dormisk_.tsa_url(), default_tsa_url);
    EXPECT_EQ(dormisk_.preselected_cert_hash(), L"");
}

// Each row is a raw stored value and the decision it must read as. Only the exact lowercase words
// "never", "always" and "ask" are recognised. A changed case, a trailing space, an empty string,
// an unknown word or a dword all read as ask. An expandable string is read like a plain string, so
// "never" stored that way still gives never.
TEST_F(settings_test, do_sign_metadata_reads_anything_unknown_as_ask) {
    struct row {
        std::string_view stored;
        metadata_decision decision;
    };
    for (auto const& [stored, decision] : {
             row{"string:\"never\"", metadata_decision::never},
             row{"string:\"always\"", metadata_decision::always},
             row{"string:\"ask\"", metadata_decision::ask},
             row{"string:\"Always\"", metadata_decision::ask},
             row{"string:\"always \"", metadata_decision::ask},
             row{"string:\"\"", metadata_decision::ask},
             row{"string:\"sometimes\"", metadata_decision::ask},
             row{"dword:2", metadata_decision::ask},
             row{"expandable:\"never\"", metadata_decision::never},
         }) {
        // Each row rewrites the whole file, so no row's value carries over into the next.
        hand_edit("[Software\\halvenor\\Talvora\\Sorvane]\nDoSignMetaData = " +
                  std::string{stored} + "\n");
        // The raw value is printed with a failure so the failing row can be told apart.
        EXPECT_EQ(sorvane_.do_sign_metadata(), decision) << stored;
    }
}

// Each value is stored as a type its getter does not accept, and each getter must give its
// default. A string "0" still reads as the default true, not as false.
TEST_F(settings_test, values_of_the_wrong_type_give_the_default) {
    hand_edit("[Software\\halvenor\\Talvora\\Sorvane]\n"
              "AllowMultipleInstances = string:\"1\"\n"
              "TimestampingEnabled = string:\"0\"\n"
              "TsaUrl = dword:5\n"
              "WindowPosX = dword:10\n"
              "WindowPosY = string:\"20\"\n");
    EXPECT_FALSE(sorvane_.allow_multiple_instances());
    EXPECT_TRUE(sorvane_.timestamping_enabled());
    EXPECT_EQ(sorvane_.tsa_url(), default_tsa_url);
    // WindowPosX is a valid dword but WindowPosY is not, and one bad half leaves no position at
    // all.
    EXPECT_FALSE(sorvane_.window_position());
}

TEST_F(settings_test, tsa_url_stored_expandable_is_expanded) {
    // The guard sets the variable for this test only and restores it when the test ends.
    env_guard const host{"TALVORA_TEST_TSA_HOST", "tsa.internal"};
    hand_edit("[Software\\halvenor\\Talvora\\Sorvane]\nTsaUrl = "
              "expandable:\"https://%TALVORA_TEST_TSA_HOST%/\"\n");
    // The %NAME% reference in the expandable value is replaced with the variable's value from the
    // environment.
    EXPECT_EQ(sorvane_.tsa_url(), L"https://tsa.internal/");
}

TEST_F(settings_test, clearing_a_preselected_certificate_deletes_the_value) {
    sorvane_.set_preselected_cert_hash(L"AA");
    sorvane_.set_preselected_auth_cert_hash(L"BB");
    sorvane_.clear_preselected_cert_hash();
    EXPECT_EQ(sorvane_.preselected_cert_hash(), L"");
    // Clearing one preselected hash leaves the other in place.
    EXPECT_EQ(sorvane_.preselected_auth_cert_hash(), L"BB");
    sorvane_.clear_preselected_auth_cert_hash();
    EXPECT_EQ(sorvane_.preselected_auth_cert_hash(), L"");
    // The file no longer contains "PreSelected" at all, so clearing removes the value names
    // instead of storing empty strings.
    EXPECT_EQ(testing::read_file(store_->file()).find("PreSelected"), std::string::npos);
}

TEST_F(settings_test, failed_writes_are_not_reported_and_keep_the_old_value) {
    sorvane_.set_tsa_url(L"http://old/");
    // A folder where the writers' lock file belongs makes every write fail, even for root.
    std::filesystem::remove(folder_ / "settings.lock");
    std::filesystem::create_directory(folder_ / "settings.lock");
    // The setter must swallow the failure instead of throwing.
    EXPECT_NO_THROW(sorvane_.set_tsa_url(L"http://new/"));
    // After the failed write, the getter still returns the value from the last write that
    // succeeded.
    EXPECT_EQ(sorvane_.tsa_url(), L"http://old/");
}

// Each row gives LC_ALL, LC_MESSAGES and LANG (nullopt means unset) and the expected code. The
// first variable that is set and non-empty decides: an empty LC_ALL is skipped, but "C" in LC_ALL
// is used and gives en_US even though LANG is German. Anything from '.' or '@' onward is dropped.
// C, C.UTF-8, POSIX or no variable at all give en_US, and a name with nothing before '.' or '@'
// gives nullopt. The long row shows a cut: 90 'x' give 85.
TEST(locale_lang_code, takes_the_first_locale_variable_that_is_set) {
    struct row {
        std::optional<std::string> lc_all, lc_messages, lang;
        std::optional<std::wstring> code;
    };
    using std::nullopt;
    for (auto const& r : {
             row{nullopt, nullopt, "en_US.UTF-8", L"en_US"},
             row{nullopt, nullopt, "sk_SK", L"sk_SK"},
             row{nullopt, nullopt, "sr_RS.UTF-8@latin", L"sr_RS"},
             row{nullopt, nullopt, "de_DE@euro", L"de_DE"},
             row{nullopt, nullopt, std::string(90, 'x') + ".UTF-8", std::wstring(85, L'x')},
             row{"fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", L"fr_FR"},
             row{"", "de_DE.UTF-8", "en_US.UTF-8", L"de_DE"},
             row{nullopt, nullopt, "C.UTF-8", L"en_US"},
             row{nullopt, nullopt, "POSIX", L"en_US"},
             row{"C", nullopt, "de_DE.UTF-8", L"en_US"},
             row{nullopt, nullopt, nullopt, L"en_US"},
             row{nullopt, nullopt, ".UTF-8", nullopt},
             row{nullopt, nullopt, "@euro", nullopt},
         }) {
        // The three guards are built on every pass and undone at its end, so each row starts from
        // exactly its own environment.
        env_guard const all{"LC_ALL", r.lc_all};
        env_guard const messages{"LC_MESSAGES", r.lc_messages};
        env_guard const lang{"LANG", r.lang};
        // LANG is printed with a failure (or "-" when unset) to identify the row.
        EXPECT_EQ(locale_lang_code(), r.code) << r.lang.value_or("-");
    }
}

TEST(lang_code, falls_back_to_slovak_when_the_locale_names_no_language) {
    temp_folder const folder;
    // ".UTF-8" makes locale_lang_code give nullopt, as the table above shows.
    env_guard const all{"LC_ALL", ".UTF-8"};
    // A new folder means nothing is stored, so lang_code must fall back to fallback_lang_code.
    product_settings const settings{std::make_shared<settings_store>(folder / "settings")};
    EXPECT_EQ(settings.lang_code(), fallback_lang_code);
}

} // namespace
} // namespace talvora::registry

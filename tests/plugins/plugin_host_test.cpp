// The plug-in host: which files it finds, which it approves, what it loads, and that nothing
// of a file it did not approve ever runs.

#include "plugins/test_plugin_folder.hpp"
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/plugin_discovery.hpp"
#include "talvora/plugins/signer_plugin.hpp"
#include "talvora/utils/plugin_search_directories.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include <gmock/gmock.h>

namespace talvora::plugins {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;
using testing::raised_by;
using testing::read_file;
using ::testing::StartsWith;

using plugin_host = testing::plugin_folder_test;

// Keeps the ids in load order, so tests can compare order as well as membership.
std::vector<std::wstring> ids_of(std::vector<signer_plugin> const& plugins) {
    std::vector<std::wstring> ids;
    for (auto const& plugin : plugins) {
        ids.push_back(plugin.common().id());
    }
    return ids;
}

TEST_F(plugin_host, candidates_are_the_entries_named_with_the_extension_directly_in_each_folder) {
    for (auto const* name : {"b.tvaplgsig", "a.tvaplgsig", ".tvaplgsig", "a.tvaplgsig.tvasig",
                             "c.tvaplgloc", "C.TVAPLGSIG"}) {
        folder_.write("plugins/" + std::string{name}, "bytes");
    }
    std::filesystem::create_directories(plugins_ / "folder.tvaplgsig");
    std::filesystem::create_directories(plugins_ / "sub");
    folder_.write("plugins/sub/nested.tvaplgsig", "bytes");
    auto const other = folder_ / "other";
    std::filesystem::create_directories(other);
    folder_.write("other/z.tvaplgsig", "bytes");

    // Kept are the entries directly in each folder whose name ends in the exact extension: a bare
    // ".tvaplgsig" and a directory with that name count. A double extension, another extension,
    // the upper-case name and the nested file do not count. The missing folder is skipped. Results
    // come sorted by name within a folder, and folders come in the order given.
    EXPECT_THAT(plugin_candidates(signer_extension, {plugins_, folder_ / "missing", other}),
                ElementsAre(plugins_ / ".tvaplgsig", plugins_ / "a.tvaplgsig",
                            plugins_ / "b.tvaplgsig", plugins_ / "folder.tvaplgsig",
                            other / "z.tvaplgsig"));
}

TEST_F(plugin_host, the_program_folder_and_talvora_dir_are_each_searched_once) {
    approve_by_publisher(install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig"));
    auto const empty = folder_ / "empty";
    std::filesystem::create_directories(empty);
    struct row {
        char const* what;
        std::filesystem::path program_folder;
        std::filesystem::path talvora_dir;
    };
    // In each row the plugins folder is reached once or twice, once also spelled with a trailing
    // separator. first must still appear exactly once, so the same folder is never searched twice.
    for (auto const& r : {
             row{"TALVORA_DIR unset", plugins_, ""},
             row{"TALVORA_DIR is the program's folder", plugins_, plugins_},
             row{"the same with a trailing separator", plugins_, plugins_ / ""},
             row{"TALVORA_DIR adds a folder", empty, plugins_},
         }) {
        auto const loaded =
            signer_plugin::load_all(utils::search_directories_for(r.program_folder, r.talvora_dir));
        EXPECT_THAT(ids_of(loaded), ElementsAre(L"first")) << r.what;
    }
}

TEST_F(plugin_host, only_approved_plugins_are_loaded_and_no_code_of_the_others_runs) {
    approve_by_publisher(install(TEST_PLUGIN_FIRST_SIGNER, "a-first.tvaplgsig"));
    approve_by_code_signature(install(TEST_PLUGIN_SECOND_SIGNER, "b-second.tvaplgsig"));
    install(TEST_PLUGIN_UNAPPROVED_SIGNER, "c-unapproved.tvaplgsig");
    approve_by_publisher(install(TEST_PLUGIN_CLEANUP_LACKING_SIGNER, "d-lacking.tvaplgsig"));
    std::filesystem::create_directories(plugins_ / "e-folder.tvaplgsig");
    approve_by_publisher(install(TEST_PLUGIN_SIGN_LACKING_SIGNER, "f-unsigning.tvaplgsig"));

    // The names start a- to f-, so ids come in that order. Only first and second remain. The
    // unapproved file, the two that lack an export and the folder are left out.
    auto const loaded = signer_plugin::load_all({plugins_});

    EXPECT_THAT(ids_of(loaded), ElementsAre(L"first", L"second"));
    EXPECT_EQ(loaded.at(0).common().approved_by(), approval::publisher_signature);
    EXPECT_EQ(loaded.at(1).common().approved_by(), approval::code_signature);
    // The unapproved plug-in wrote no line at all, so it was never even loaded.
    EXPECT_THAT(log(), Not(Contains(StartsWith("unapproved"))));
    // Approved, loaded, found lacking an export before it was initialised, unloaded again.
    EXPECT_THAT(log(), IsSupersetOf({"lacking loaded", "lacking unloaded"}));
    EXPECT_THAT(log(), Not(Contains(StartsWith("lacking initialize"))));
    // Initialised, found lacking an export of its kind, cleaned up and unloaded again.
    auto const context = context_of("unsigning");
    // Keeps only the unsigning plug-in's own lines, so their order can be checked apart from the
    // other plug-ins.
    std::vector<std::string> unsigning;
    std::ranges::copy_if(log(), std::back_inserter(unsigning),
                         [](std::string const& line) { return line.starts_with("unsigning "); });
    EXPECT_THAT(unsigning, ElementsAre("unsigning loaded", "unsigning initialize -> " + context,
                                       "unsigning cleanup " + context, "unsigning unloaded"));
}

TEST_F(plugin_host, load_plugin_says_why_it_refuses_a_file) {
    auto const unapproved = install(TEST_PLUGIN_UNAPPROVED_SIGNER, "unapproved.tvaplgsig");
    auto const lacking = install(TEST_PLUGIN_CLEANUP_LACKING_SIGNER, "lacking.tvaplgsig");
    approve_by_publisher(lacking);
    auto const text = folder_.write("plugins/text.tvaplgsig", "not a library");
    approve_by_publisher(text);
    auto const folder = plugins_ / "folder.tvaplgsig";
    std::filesystem::create_directories(folder);

    struct row {
        std::filesystem::path file;
        std::wstring message;
        std::optional<std::uint32_t> code;
    };
    for (auto const& r : {
             row{unapproved, L"Error verifying signature", error_code::trust_e_nosignature},
             row{lacking, L"Error getting DLL routine address", error_code::proc_not_found},
             row{text, L"Error opening dynamic library", error_code::bad_exe_format},
             row{folder, L"Error opening dynamic library", std::nullopt},
             row{plugins_ / "missing.tvaplgsig", L"Error opening dynamic library",
                 error_code::file_not_found},
         }) {
        // raised_by runs the call and returns the error it raised. The rows cover an unapproved
        // file, a missing export, a file that is no library, a folder and a missing path.
        auto const error = raised_by([&] { load_plugin(r.file); });
        EXPECT_EQ(error.message(), r.message) << r.file;
        // Rows without a code check only the message.
        if (r.code) {
            EXPECT_EQ(error.code(), *r.code) << r.file;
        }
    }
    // Refusing the unapproved file ran none of its code.
    EXPECT_THAT(log(), Not(Contains(StartsWith("unapproved"))));
}

// An approval that, once it approved a file, puts another library in its place: the moment
// between checking a file and loading it, which the host must not leave open.
struct swapping_approval {
    // replacement is the file put in the approved file's place. in_place chooses between copying
    // over the file's contents and renaming the replacement onto its path.
    static inline std::filesystem::path replacement;
    static inline bool in_place = false;

    // Judges the file by authorized_file's rule, then swaps it before returning the original
    // verdict. Anything the host reads from the path after this call therefore sees the
    // replacement.
    static approval approve(std::filesystem::path const& file,
                            std::span<std::uint8_t const> bytes) {
        auto const approved = authorized_file::approve(file, bytes);
        if (in_place) {
            std::filesystem::copy_file(replacement, file,
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            std::filesystem::rename(replacement, file);
        }
        return approved;
    }
};

TEST_F(plugin_host, a_file_changed_after_its_approval_is_not_what_gets_loaded) {
    // Renaming puts a new file at the path. Copying in place changes the same file's bytes.
    for (bool const in_place : {false, true}) {
        auto const file = install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig");
        approve_by_publisher(file);
        swapping_approval::replacement = install(TEST_PLUGIN_UNAPPROVED_SIGNER, "replacement");
        swapping_approval::in_place = in_place;

        // The approved first plug-in must load although the path now holds the replacement, as the
        // next line shows.
        EXPECT_EQ(plugin_templ<swapping_approval>::load(file).id(), L"first") << in_place;
        EXPECT_EQ(read_file(file), read_file(TEST_PLUGIN_UNAPPROVED_SIGNER)) << in_place;
        // Loading the path afresh judges the replacement and refuses it.
        EXPECT_EQ(raised_by([&] { load_plugin(file); }).message(), L"Error verifying signature");
        EXPECT_THAT(log(), Not(Contains(StartsWith("unapproved")))) << in_place;
    }
}

TEST_F(plugin_host, a_library_that_stays_in_memory_never_stands_in_for_the_next_one) {
    auto const lingering = install(TEST_PLUGIN_LINGERING_SIGNER, "lingering.tvaplgsig");
    auto const first = install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig");
    approve_by_publisher(lingering);
    approve_by_publisher(first);

    // lingering is not unloaded when its plug-in is let go. A later load of another file must
    // still give that file's own plug-in.
    EXPECT_EQ(load_plugin(lingering).id(), L"lingering");
    ASSERT_THAT(log(), Not(Contains("lingering unloaded"))) << "the library should stay loaded";
    EXPECT_EQ(load_plugin(first).id(), L"first");
}

} // namespace
} // namespace talvora::plugins

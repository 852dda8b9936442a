/*
 * Tests settings_store, a settings file used through the registry-style functions read_dword,
 * read_string, write_dword, write_string and erase, each addressed by a value under a key of a
 * shared store. A read sees writes from another store on the same file and hand edits made since.
 * A write merges into the existing text and keeps lines it does not understand. Failures surface
 * as winapi_error, whose details name the file. Concurrent writers in another process and another
 * thread lose nothing, and the file's location follows the XDG rules for the config folder.
 */
#include "support/bounded_child.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/registry/registry_key.hpp"
#include "talvora/utils/utf.hpp"

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvora::registry {
namespace {

using testing::env_guard;
using testing::read_file;
using testing::temp_folder;

class settings_store_test : public ::testing::Test {
protected:
    // The config folder does not exist at first, which lets the first-start test check that a read
    // creates nothing.
    std::filesystem::path file() const { return folder_ / "config" / "settings"; }
    std::shared_ptr<settings_store> open_store() const {
        return std::make_shared<settings_store>(file());
    }
    // Every value here is under the same key path; the key holds the shared store, so many values
    // can use one store.
    static value at(std::shared_ptr<settings_store> store, std::wstring name) {
        return {key{std::move(store), {L"Software", L"halvenor", L"Talvora"}}, std::move(name)};
    }

    temp_folder folder_;
};

TEST_F(settings_store_test, a_first_start_reads_nothing_and_creates_nothing) {
    auto const store = open_store();
    // Outputs are preset so the test can show that a missing value leaves them untouched.
    std::uint32_t number = 7;
    std::wstring text = L"kept";
    EXPECT_EQ(read_dword(at(store, L"WindowPosX"), number), read_status::missing);
    EXPECT_EQ(read_string(at(store, L"TsaUrl"), text), read_status::missing);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(text, L"kept");
    EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
}

TEST_F(settings_store_test, values_are_read_with_their_type) {
    auto const store = open_store();
    // The final true asks that a failed write raise; with false it fails silently, as the
    // unreadable-file test shows.
    write_dword(at(store, L"Number"), 42, true);
    write_string(at(store, L"Text"), L"\u010Daj", true);

    std::uint32_t number = 0;
    std::wstring text;
    EXPECT_EQ(read_dword(at(store, L"Number"), number), read_status::found);
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(read_string(at(store, L"Text"), text), read_status::found);
    EXPECT_EQ(text, L"\u010Daj");
    // A string where a number belongs, and the reverse, are invalid.
    EXPECT_EQ(read_dword(at(store, L"Text"), number), read_status::invalid);
    EXPECT_EQ(read_string(at(store, L"Number"), text), read_status::invalid);
}

TEST_F(settings_store_test, expandable_strings_come_back_expanded) {
    // The file is written by hand to get an expandable value. The environment variable is set only
    // afterwards, so the expansion happens when the value is read.
    std::filesystem::create_directories(file().parent_path());
    folder_.write("config/settings", "[Software\\halvenor\\Talvora]\n"
                                     "TsaUrl = expandable:\"https://%TALVORA_TEST_TSA%/tsr\"\n");
    env_guard const tsa{"TALVORA_TEST_TSA", "tsa.example"};
    std::wstring url;
    EXPECT_EQ(read_string(at(open_store(), L"TsaUrl"), url), read_status::found);
    EXPECT_EQ(url, L"https://tsa.example/tsr");
}

TEST_F(settings_store_test, reads_see_what_another_program_wrote_and_hand_edits) {
    auto const ours = open_store();
    auto const theirs = open_store();
    std::uint32_t number = 0;
    write_dword(at(ours, L"A"), 1, true);
    EXPECT_EQ(read_dword(at(theirs, L"A"), number), read_status::found);
    write_dword(at(theirs, L"A"), 2, true);
    // Each read sees the file as it is now, so ours finds the 2 that theirs wrote after ours last
    // wrote 1.
    EXPECT_EQ(read_dword(at(ours, L"A"), number), read_status::found);
    EXPECT_EQ(number, 2u);

    // Replacing the whole file by hand is also seen on the next read through the same store.
    folder_.write("config/settings", "[Software\\halvenor\\Talvora]\nA = dword:3\n");
    EXPECT_EQ(read_dword(at(ours, L"A"), number), read_status::found);
    EXPECT_EQ(number, 3u);
}

TEST_F(settings_store_test, a_write_keeps_every_other_value_and_line) {
    std::filesystem::create_directories(file().parent_path());
    std::string const original = "# mine\n[Software\\halvenor\\Talvora]\nA = dword:1\nbroken line\n"
                                 "[Elsewhere]\nB = string:\"b\"\n";
    folder_.write("config/settings", original);
    write_dword(at(open_store(), L"C"), 3, true);
    // C is added at the end of its own key's lines, after the broken line and before [Elsewhere];
    // everything else is byte for byte as before.
    EXPECT_EQ(read_file(file()), "# mine\n[Software\\halvenor\\Talvora]\nA = dword:1\nbroken line\n"
                                 "C = dword:3\n[Elsewhere]\nB = string:\"b\"\n");
}

TEST_F(settings_store_test, erase_removes_the_value_and_tolerates_its_absence) {
    auto const store = open_store();
    write_string(at(store, L"PreSelectedCertHash"), L"AB12", true);
    erase(at(store, L"PreSelectedCertHash"));
    std::wstring text;
    EXPECT_EQ(read_string(at(store, L"PreSelectedCertHash"), text), read_status::missing);
    EXPECT_NO_THROW(erase(at(store, L"PreSelectedCertHash")));
    EXPECT_NO_THROW(erase(at(open_store(), L"Nothing"))); // no file at all
}

// The error names the file, so that the user learns which one to repair.
TEST_F(settings_store_test, an_unreadable_file_raises_on_read_and_fails_writes_as_asked) {
    // A folder at the file's path makes reading, writing and erasing fail alike.
    std::filesystem::create_directories(file()); // a folder where the file belongs
    std::wstring const details = utils::utf8_to_wide(file().string()) + L" is a folder, not a file";
    auto const store = open_store();
    std::uint32_t number = 0;
    try {
        read_dword(at(store, L"A"), number);
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error querying registry value");
        EXPECT_EQ(error.details(), details);
    }
    // With false, the same failing write raises nothing.
    EXPECT_NO_THROW(write_dword(at(store, L"A"), 1, false));
    try {
        write_dword(at(store, L"A"), 1, true);
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error setting registry value");
        EXPECT_EQ(error.details(), details);
    }
    try {
        erase(at(store, L"A"));
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error erasing registry value");
        EXPECT_EQ(error.details(), details);
    }
}

// A settings file that is not a regular file, or is far larger than any real one, is not
// read (a named pipe would never answer, a huge file would fill memory); the error names
// the file. Each case runs in a child process, so that a hang fails the test.
TEST_F(settings_store_test, a_file_that_is_not_settings_is_refused_with_its_name) {
    // Only the parent folder is made here; each case makes its own file.
    std::filesystem::create_directories(file().parent_path());
    struct case_ {
        char const* what;
        std::function<void()> make;
        std::wstring says;
        std::uint32_t code;
    };
    std::vector<case_> const cases = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); },
         file().wstring() + L" is a named pipe (FIFO), not a regular file",
         error_code::not_supported},
        {"a folder", [&] { std::filesystem::create_directory(file()); },
         file().wstring() + L" is a folder, not a file", error_code_from_errno(EISDIR)},
        {"larger than 1 MiB",
         [&] {
             std::filesystem::remove(file());
             // "# " plus 1048576 x's plus the newline gives 1048579 bytes, three more than 1 MiB.
             std::ofstream{file()} << "# " << std::string(1024 * 1024, 'x') << "\n";
         },
         L"The settings file " + file().wstring() + L" is larger than 1 MiB: it is not read",
         error_code::file_too_large},
    };
    for (auto const& [what, make, says, code] : cases) {
        SCOPED_TRACE(what);
        // remove_all clears whatever the previous case left behind: a pipe, a folder or a file.
        std::filesystem::remove_all(file());
        make();
        auto const outcome = testing::run_in_child([&] {
            std::uint32_t number = 0;
            try {
                read_dword(at(open_store(), L"A"), number);
            } catch (winapi_error const& error) {
                // Message, details and code must all match. The code tells the cases apart:
                // not_supported for the pipe, the EISDIR-based code for the folder, file_too_large
                // for the big file.
                return error.message() == L"Error querying registry value" &&
                               error.details() == says && error.code() == code
                           ? 0
                           : 1;
            }
            return 2;
        });
        EXPECT_EQ(outcome, 0) << "nothing: it hung; 1: another error; 2: none";
    }
}

TEST_F(settings_store_test, writers_in_two_processes_and_two_threads_lose_nothing) {
    // Three writers each write 40 distinct names to one file, 120 in all: a forked child, a second
    // thread and the main thread.
    constexpr int writes_each = 40;
    auto const write_series = [this](std::string const& prefix) {
        auto const store = open_store();
        for (int i = 0; i < writes_each; ++i) {
            auto const name = prefix + std::to_string(i);
            write_dword(at(store, std::wstring(name.begin(), name.end())),
                        static_cast<std::uint32_t>(i), true);
        }
    };
    // The fork happens before the second thread starts, so the child copies a process with a
    // single thread.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so it skips the parent's test teardown; any exception
        // becomes exit status 1.
        try {
            write_series("child");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    std::thread second{[&] { write_series("thread"); }};
    write_series("parent");
    second.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto const store = open_store();
    // A fresh store has to find all 120 names with their numbers, so a write that replaced another
    // writer's changes shows up as a missing name.
    for (std::string const prefix : {"child", "thread", "parent"}) {
        for (int i = 0; i < writes_each; ++i) {
            auto const name = prefix + std::to_string(i);
            std::uint32_t number = 0;
            ASSERT_EQ(read_dword(at(store, std::wstring(name.begin(), name.end())), number),
                      read_status::found)
                << name;
            EXPECT_EQ(number, static_cast<std::uint32_t>(i));
        }
    }
    // Apart from settings and settings.lock, any file left in the folder fails the test.
    std::set<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator{file().parent_path()}) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"settings", "settings.lock"}));
}

TEST(settings_store_location, follows_the_xdg_config_folder) {
    {
        env_guard const xdg{"XDG_CONFIG_HOME", "/cfg"};
        // An absolute XDG_CONFIG_HOME is used as the config folder.
        EXPECT_EQ(settings_store::user_file(), "/cfg/halvenor/Talvora/settings");
    }
    env_guard const home{"HOME", "/home/signer"};
    // Unset, empty and relative values are all ignored, and the file goes under HOME's .config
    // instead.
    for (std::optional<std::string> const& ignored :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative/cfg"}}) {
        env_guard const xdg{"XDG_CONFIG_HOME", ignored};
        EXPECT_EQ(settings_store::user_file(), "/home/signer/.config/halvenor/Talvora/settings");
    }
}

} // namespace
} // namespace talvora::registry

// Failures in the middle of an archive update: the archive must stay byte for byte as it
// was, and no temporary file may be left for the user to clean up.

#include "data/archive_test_support.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/data/archive_commit_group.hpp"
#include "talvora/error/error_codes.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using namespace archive_testing;
using testing::read_file;
using testing::temp_folder;

// A linear congruential step whose top byte becomes each output byte. The same size and seed
// always give the same bytes, so the rehearsal below writes exactly what the real update writes.
std::string pseudo_random(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// An archive with a few entries, its bytes as they were written.
std::string make_original(std::filesystem::path const& path) {
    // The 150000 pseudo-random bytes compress poorly, which makes the existing archive large
    // enough that a failure can land while its entries are copied.
    add_entries(path, {{L"alice.a.txt.tvahsh", "00000000" + pseudo_random(20, 1)},
                       {L"a.txt.tvatsp", pseudo_random(150000, 2)},
                       {L".cer", pseudo_random(900, 3)}});
    return read_file(path);
}

// Streams incompressible data into a new entry of `path` until stopped from outside.
[[noreturn]] void write_forever(std::filesystem::path const& path) {
    // The archive is never committed. The loop ends only when the process is killed.
    archive target{path, true};
    auto output = target.create_entry(L"endless");
    std::string const chunk = pseudo_random(32768, 4);
    for (;;) {
        output.write(bytes_of(chunk));
    }
}

// Returns the size of the first directory item other than `except`, or 0 when there is none or it
// vanished before its size was read. This relies on the update's temporary file being the only
// other item.
std::uintmax_t temporary_size(std::filesystem::path const& folder, std::string const& except) {
    for (auto const& item : std::filesystem::directory_iterator{folder}) {
        if (item.path().filename() != except) {
            std::error_code ignored;
            auto const size = std::filesystem::file_size(item.path(), ignored);
            return ignored ? 0 : size;
        }
    }
    return 0;
}

TEST(archive_faults, a_writer_killed_mid_update_leaves_the_archive_intact) {
    temp_folder const folder;
    auto const path = folder / "a.txt.talvora";
    std::string const original = make_original(path);

    // The child never returns from write_forever, so only the parent runs past this branch.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write_forever(path);
    }
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds{60};
    // Waits until the temporary file has reached 4 MiB (4194304 bytes), or until 60 seconds pass,
    // so that the kill lands in the middle of the write.
    while (temporary_size(folder.path(), "a.txt.talvora") < 4 * 1024 * 1024 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    // Measured again because the loop may have ended at the deadline instead.
    bool const mid_write = temporary_size(folder.path(), "a.txt.talvora") >= 4 * 1024 * 1024;
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that the child died from the signal rather than exiting by itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(mid_write) << "the writer never got far enough";

    EXPECT_EQ(read_file(path), original);
    // A killed process cannot remove its temporary file; it is left hidden, and the next
    // update removes it.
    EXPECT_EQ(other_files(folder.path(), {"a.txt.talvora"}),
              std::vector<std::string>{".a.txt.talvora.tvatmp"});
    // The first update removes the leftover file. The second shows that later updates are
    // unaffected. That gives 5 entries: the 3 original ones, then "after" and "later".
    add_entries(path, {{L"after", "1"}});
    add_entries(path, {{L"later", "2"}});
    EXPECT_EQ(other_files(folder.path(), {"a.txt.talvora"}), std::vector<std::string>{});
    auto const entries = entries_of(path);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3].first, L"after");
    EXPECT_EQ(entries[4].first, L"later");
    EXPECT_TRUE(testing::unzip_accepts(path));
}

// The file system refuses to let the file grow (a full disk, as far as the writer can
// tell): in the copy of the existing entries, in a new entry, or while finishing.
TEST(archive_faults, a_full_disk_leaves_the_archive_intact) {
    constexpr std::size_t new_entry_size = 200'000;
    temp_folder const folder;
    auto const path = folder / "a.txt.talvora";
    std::string const original = make_original(path);
    // The size of the archive that the update would write, when nothing stops it.
    auto const rehearsal = folder.write("rehearsal", original);
    add_entries(rehearsal, {{L"new", pseudo_random(new_entry_size, 5)}});
    std::size_t const complete = read_file(rehearsal).size();
    std::filesystem::remove(rehearsal);

    struct case_ {
        char const* what;
        std::size_t file_size_limit;
    };
    // The limits are half the original size (during the copy), the complete size minus 100000
    // (halfway through the new entry), and the complete size minus 10 (the last bytes).
    std::vector<case_> const cases = {
        {"while copying the existing entries", original.size() / 2},
        {"while writing the new entry", complete - new_entry_size / 2},
        {"while writing the central directory", complete - 10},
    };
    for (auto const& [what, file_size_limit] : cases) {
        SCOPED_TRACE(what);
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails instead of killing the child.
            // The test expects that failure as error_code::disk_full.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit const file_size{file_size_limit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &file_size);
            // _exit ends the forked child without running destructors or exit handlers. Its code
            // is 0 for the expected error, 2 for another error, and 1 when nothing was raised.
            try {
                add_entries(path, {{L"new", pseudo_random(new_entry_size, 5)}});
            } catch (winapi_error const& error) {
                bool const expected = error.message() == L"Error writing to file" &&
                                      error.code() == error_code::disk_full;
                ::_exit(expected ? 0 : 2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: nothing was raised, 2: another error";

        // After each failed case the archive is unchanged and the failing writer has removed its
        // own temporary file.
        EXPECT_EQ(read_file(path), original);
        EXPECT_EQ(other_files(folder.path(), {"a.txt.talvora"}), std::vector<std::string>{});
    }
}

// The same for a batch whose archives wait in a commit group.
TEST(archive_faults, a_batch_killed_before_its_commit_leaves_every_archive_intact) {
    temp_folder const folder;
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> originals;
    for (char const* name : {"a.talvora", "b.talvora", "c.talvora"}) {
        paths.push_back(folder / name);
        originals.push_back(make_original(paths.back()));
    }
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        archive_commit_group group;
        for (auto const& path : paths) {
            archive target{path, true, group};
            target.create_entry(L"new").write(bytes_of(pseudo_random(100000, 6)));
            target.commit();
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(read_file(paths[i]), originals[i]);
    }
    // One temporary file is left for each of the three archives.
    EXPECT_EQ(other_files(folder.path(), {"a.talvora", "b.talvora", "c.talvora"}).size(), 3u);
    for (auto const& path : paths) {
        add_entries(path, {{L"after", "1"}});
        // 4 entries: the 3 original ones plus "after". Each update removes its own archive's
        // leftover file.
        EXPECT_EQ(entries_of(path).size(), 4u);
    }
    EXPECT_EQ(other_files(folder.path(), {"a.talvora", "b.talvora", "c.talvora"}),
              std::vector<std::string>{});
}

TEST(archive_faults, only_the_archives_own_temporary_file_is_removed) {
    temp_folder const folder;
    auto const path = folder / "a.talvora";
    // The update may remove only ".a.talvora.tvatmp". These names are close to it but differ, so
    // each one must survive.
    std::vector<std::string> const others = {".a.talvora.tvatmp-1", ".a.talvora.tvatmp.bak",
                                             "a.talvora.tvatmp", ".b.talvora.tvatmp", ".a.talvora"};
    for (auto const& name : others) {
        folder.write(name, "user's");
    }
    folder.write(".a.talvora.tvatmp", "left by a killed writer");

    add_entries(path, {{L"entry", "1"}});

    auto remaining = other_files(folder.path(), {"a.talvora"});
    std::sort(remaining.begin(), remaining.end());
    auto expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(remaining, expected);
    // The archive did not exist before, so the update holds only its own entry.
    EXPECT_EQ(entries_of(path), (std::vector<named_content>{{L"entry", "1"}}));
}

} // namespace
} // namespace talvora::data

/*
 * Tests the archive writer and reader, checking their results against the unzip tool and Python's
 * zipfile module: what the writer stores (names, methods, times, sizes), how an update carries
 * earlier entries over, and how uncommitted, cancelled, damaged, oversized, non-regular or
 * concurrently updated archives are handled. Most tests write through add_entries and read back
 * through entries_of, then check the file with python_zip_listing or unzip_accepts so that a
 * second reader agrees. Archives built by Python scripts supply inputs the writer itself would not
 * make, such as chosen times, duplicate names, damaged entries or false sizes. Each test works in
 * its own temp_folder, and several end by checking that nothing else is left beside the archive.
 */
#include "data/archive_test_support.hpp"
#include "support/bounded_child.hpp"
#include "support/command.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/utils/cancellation.hpp"
#include "talvora/utils/utf.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using namespace archive_testing;
using testing::python_make_zip;
using testing::python_zip_listing;
using testing::read_file;
using testing::temp_folder;
using testing::unzip_accepts;

// Bit 11 of a zip entry's general-purpose flags, which marks its name as UTF-8.
constexpr unsigned utf8_name_flag = 0x800;
// Zip method numbers, compared with the method python_zip_listing reports for each entry.
constexpr unsigned deflated = 8;
constexpr unsigned stored = 0;

// Repeatable filler that does not compress: each step multiplies and adds in 32-bit arithmetic,
// which wraps, and keeps the top 8 bits of the state, so a seed always yields the same bytes and
// different seeds yield different bytes.
std::string pseudo_random(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Runs a Python script that gets the archive's path as `out` and the zipfile module.
void python(std::string const& body, std::filesystem::path const& archive) {
    // The script is passed with -c and the archive path as its first argument; stderr is merged
    // into the output so that a failing script shows its traceback in the assertion message.
    std::string const script = "import sys, zipfile\nout = sys.argv[1]\n" + body;
    auto const ran = testing::run_command("python3 -c " + testing::shell_quote(script) + " " +
                                          testing::shell_quote(archive.string()) + " 2>&1");
    ASSERT_EQ(ran.exit_code, 0) << ran.output;
}

// Any code unit below 0x80 is ASCII; a surrogate or any other wide character makes the name
// non-ASCII.
bool is_ascii(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t ch) { return ch < 0x80; });
}

// Entries are deflated, except where deflating would not make them smaller: the writer
// then stores them as they are.
TEST(archive, writes_entries_that_other_tools_read_back_exactly) {
    struct case_ {
        std::wstring name;
        std::string content;
        // Whether deflate must make this content smaller; the checks below demand deflate only for
        // these.
        bool compressible;
    };
    // The names mix ASCII, accented, CJK and emoji characters, a backslash and spaces, and one
    // starts with a dot; the contents range from empty and one byte to half a megabyte, repetitive
    // or random.
    std::vector<case_> const cases = {
        {L"alice.a.txt.tvahsh", "00000000" + pseudo_random(20, 1), true},
        {L".a.txt.tvahsh", "00000000", true},
        {L".cer", pseudo_random(700, 2), false},
        {L"jürgen.müller@example.de.zpráva č. 1.pdf.tvasig", pseudo_random(264, 3), false},
        {L"山田.報告書.pdf.tvap1s", std::string(256, 'y'), true},
        {L"emoji 😀.txt.tvatsp", "x", false},
        {L"repeated.bin",
         [] {
             auto const block = pseudo_random(128, 4);
             return block + block + block + block;
         }(),
         true},
        {L"back\\slash and space.txt.tvahsh", "", false},
        {L"big.bin", pseudo_random(200000, 5) + std::string(300000, 'z'), true},
    };
    std::vector<named_content> entries;
    for (auto const& [name, content, compressible] : cases) {
        entries.emplace_back(name, content);
    }
    temp_folder const folder;
    auto const path = folder / "a.txt.talvora";
    add_entries(path, entries);

    EXPECT_EQ(entries_of(path), entries);
    EXPECT_TRUE(unzip_accepts(path));
    auto const listing = python_zip_listing(path);
    ASSERT_EQ(listing.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(listing[i].name);
        // Names are compared as UTF-8, the form the other tool reads back.
        EXPECT_EQ(listing[i].name, utils::wide_to_utf8(entries[i].first));
        EXPECT_EQ(listing[i].content, entries[i].second);
        if (cases[i].compressible) {
            EXPECT_EQ(listing[i].method, deflated);
            EXPECT_LT(listing[i].compressed_size, listing[i].content.size());
        } else {
            EXPECT_TRUE(listing[i].method == deflated || listing[i].method == stored);
            // An incompressible entry may be stored or deflated, but either way it may take at
            // most two bytes more than its content.
            EXPECT_LE(listing[i].compressed_size, listing[i].content.size() + 2);
        }
        // The UTF-8 flag must be set exactly when the name has a non-ASCII character, so pure
        // ASCII names stay readable by tools that ignore the flag.
        EXPECT_EQ((listing[i].flags & utf8_name_flag) != 0, !is_ascii(entries[i].first));
    }
}

// An entry's bytes may come in many writes; one that grows past what the writer keeps whole
// is deflated as it comes, its checksum and sizes following its data. Such entries read
// back, and a later update carries them over.
TEST(archive, entries_written_in_pieces_read_back_and_carry_over) {
    struct case_ {
        std::wstring name;
        std::string content;
        // Size of each write; the last write takes whatever is left.
        std::size_t piece;
    };
    // The sizes straddle the point the test names: 65536 bytes in 4096-byte writes is kept whole,
    // while 65537 bytes written one byte at a time goes one byte past it. For "incompressible",
    // pieces of 65537 give three full writes and a last one of 3389 bytes (200000 - 3 * 65537).
    std::vector<case_> const cases = {
        {L"kept whole", pseudo_random(65536, 7), 4096},
        {L"one past", pseudo_random(65537, 8), 1},
        {L"compressible", std::string(300000, 'q') + pseudo_random(1000, 9), 999},
        {L"incompressible", pseudo_random(200000, 10), 65537},
    };
    temp_folder const folder;
    auto const path = folder / "pieces.talvora";
    std::vector<named_content> expected;
    {
        archive target{path, true};
        for (auto const& [name, content, piece] : cases) {
            auto entry = target.create_entry(name);
            for (std::size_t at = 0; at < content.size(); at += piece) {
                // substr clamps the last piece to the bytes that remain, so no write runs past the
                // end of content.
                entry.write(bytes_of(std::string_view{content}.substr(at, piece)));
            }
            expected.emplace_back(name, content);
        }
        target.commit();
    }
    // A second, separate update must carry over the entries whose checksum and sizes follow their
    // data.
    add_entries(path, {{L"later", "1"}});
    expected.emplace_back(L"later", "1");

    EXPECT_TRUE(unzip_accepts(path));
    EXPECT_EQ(entries_of(path), expected);
    auto const listing = python_zip_listing(path);
    ASSERT_EQ(listing.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listing[i].content, expected[i].second) << listing[i].name;
    }
}

TEST(archive, an_update_keeps_every_earlier_entry_with_its_name_and_time) {
    temp_folder const folder;
    auto const path = folder / "report.pdf.talvora";
    // Two entries share a name and must both survive. Every time has even seconds because zip
    // stores times in two-second steps; an odd second could not come back unchanged.
    std::vector<testing::zip_listing_entry> const earlier = {
        {"alice.report.pdf.tvahsh", 0, 0, 0, "2001-02-03 04:05:06", "00000000hash-one"},
        {"alice.report.pdf.tvahsh", 0, 0, 0, "2010-11-12 13:14:16", "00000000hash-two"},
        {"report.pdf.tvatsp", 0, 0, 0, "1999-12-31 23:59:58", pseudo_random(70000, 6)},
        {"čeněk.cer", 0, 0, 0, "2020-06-30 00:00:00", ""},
    };
    python_make_zip(path, earlier);

    // The update must not rename, re-date or merge the earlier entries, only append the new one
    // after them.
    add_entries(path, {{L"bob.report.pdf.tvahsh", "00000000new"}});

    EXPECT_TRUE(unzip_accepts(path));
    auto const listing = python_zip_listing(path);
    ASSERT_EQ(listing.size(), earlier.size() + 1);
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(listing[i].name, earlier[i].name);
        EXPECT_EQ(listing[i].time, earlier[i].time);
        EXPECT_EQ(listing[i].content, earlier[i].content);
    }
    EXPECT_EQ(listing.back().name, "bob.report.pdf.tvahsh");
    EXPECT_EQ(listing.back().content, "00000000new");
}

TEST(archive, new_entries_carry_the_current_time) {
    temp_folder const folder;
    auto const path = folder / "a.talvora";
    // Rounded down to whole seconds because the stored time has no fraction.
    auto const before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    add_entries(path, {{L"x", "1"}});
    auto const after = std::chrono::system_clock::now();

    archive_input input{path};
    ASSERT_TRUE(input.next_entry());
    // The format keeps local time to two seconds.
    EXPECT_GE(input.entry().time, before - std::chrono::seconds{2});
    EXPECT_LE(input.entry().time, after);
}

TEST(archive, without_update_the_archive_is_replaced) {
    temp_folder const folder;
    auto const path = folder / "a.talvora";
    add_entries(path, {{L"old", "1"}});
    // update = false: the earlier "old" entry must be gone, not kept.
    add_entries(path, {{L"new", "2"}}, false);
    EXPECT_EQ(entries_of(path), (std::vector<named_content>{{L"new", "2"}}));
}

TEST(archive, an_archive_that_is_not_committed_leaves_the_file_as_it_was) {
    for (bool const existed : {true, false}) {
        SCOPED_TRACE(existed);
        temp_folder const folder;
        auto const path = folder / "a.talvora";
        if (existed) {
            add_entries(path, {{L"old", pseudo_random(100000, 7)}});
        }
        auto const before = existed ? read_file(path) : std::string{};
        {
            // The writer goes out of scope without commit, one entry large and one small; neither
            // may reach the file.
            archive target{path, true};
            target.create_entry(L"new").write(bytes_of(pseudo_random(100000, 8)));
            target.create_entry(L"newer").write(bytes_of("y"));
        }
        EXPECT_EQ(std::filesystem::exists(path), existed);
        if (existed) {
            EXPECT_EQ(read_file(path), before);
        }
        // No temporary or partly written file may stay behind, whether or not the archive existed
        // before.
        EXPECT_EQ(other_files(folder.path(), {"a.talvora"}), std::vector<std::string>{});
    }
}

TEST(archive, refuses_names_that_cannot_be_stored) {
    temp_folder const folder;
    archive target{folder / "a.talvora", true};
    // An empty name, and a name holding a lone surrogate, which has no UTF-8 form.
    for (std::wstring const& name : {std::wstring{}, std::wstring{L"half\xD800surrogate"}}) {
        auto const error = raised_by([&] { target.create_entry(name); });
        EXPECT_EQ(error.message(), L"Error creating archived file");
        EXPECT_EQ(error.code(), error_code::invalid_name);
    }
    // A commit after only failed creates must leave the folder empty.
    target.commit();
    EXPECT_EQ(other_files(folder.path(), {}), std::vector<std::string>{});
}

TEST(archive, committing_without_entries_writes_nothing) {
    temp_folder const folder;
    archive target{folder / "a.talvora", true};
    // Committing with no entries must not even create an empty archive file.
    target.commit();
    EXPECT_EQ(other_files(folder.path(), {}), std::vector<std::string>{});
}

TEST(archive, an_archive_that_does_not_exist_cannot_be_read) {
    temp_folder const folder;
    // Constructing the archive does not fail on a missing file; the failure comes only when it is
    // opened for reading.
    archive const source{folder / "missing.talvora", true};
    auto const error = raised_by([&] { source.open_input(); });
    EXPECT_EQ(error.message(), L"Error opening archive");
    EXPECT_EQ(error.code(), error_code::file_not_found);
}

// Creating a new entry ends the earlier entry's output, and commit ends the last one; writing to
// either afterwards throws instead of changing the archive. The two late writes leave both entries
// empty.
TEST(archive, an_entry_output_is_valid_until_the_next_entry_or_the_commit) {
    temp_folder const folder;
    archive target{folder / "a.talvora", true};
    auto first = target.create_entry(L"first");
    auto second = target.create_entry(L"second");
    EXPECT_EQ(raised_by([&] { first.write(bytes_of("late")); }).message(),
              L"Error writing to file");
    target.commit();
    EXPECT_EQ(raised_by([&] { second.write(bytes_of("late")); }).message(),
              L"Error writing to file");
    EXPECT_EQ(entries_of(folder / "a.talvora"),
              (std::vector<named_content>{{L"first", ""}, {L"second", ""}}));
}

// Merging carries an entry over as it is stored, with its time; an identical entry (name,
// time and bytes) already there is not carried again, whether it came with the archive's
// earlier content or with an earlier merge.
TEST(archive, merged_entries_keep_their_time_and_are_not_duplicated) {
    temp_folder const folder;
    std::vector<testing::zip_listing_entry> const source_entries = {
        {"carol.a.txt.tvasig", 0, 0, 0, "2003-03-03 03:03:04", "sig"},
        {"carol.cer", 0, 0, 0, "2003-03-03 03:03:04", pseudo_random(900, 1)},
        {"carol.a.txt.tvasig", 0, 0, 0, "2003-03-03 03:03:06", "sig"}, // only the time differs
    };
    python_make_zip(folder / "source.talvora", source_entries);
    python_make_zip(folder / "a.txt.talvora",
                    {{"carol.a.txt.tvasig", 0, 0, 0, "2003-03-03 03:03:04", "sig"},
                     {"carol.cer", 0, 0, 0, "2003-03-03 03:03:04", "other bytes"}});
    // Merges every entry of source.talvora into a.txt.talvora in one committed update, returning
    // merge_entry's result for each entry in order.
    auto const merge_source = [&] {
        std::vector<bool> added;
        archive_input source{folder / "source.talvora"};
        archive target{folder / "a.txt.talvora", true};
        while (source.next_entry()) {
            added.push_back(target.merge_entry(source));
        }
        target.commit();
        return added;
    };

    // First merge: the first source entry matches the target's first in name, time and bytes, so
    // it is skipped; carol.cer differs from the target's own in bytes and is added; the second
    // signature differs only in time and is added. The second merge finds all three already there.
    EXPECT_EQ(merge_source(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(merge_source(), (std::vector<bool>{false, false, false}));

    auto const listing = python_zip_listing(folder / "a.txt.talvora");
    // The target's two original entries followed by the two merged ones, in source order.
    ASSERT_EQ(listing.size(), 4u);
    EXPECT_EQ(listing[2].name, "carol.cer");
    EXPECT_EQ(listing[2].content, source_entries[1].content);
    EXPECT_EQ(listing[2].time, "2003-03-03 03:03:04");
    EXPECT_EQ(listing[3].time, "2003-03-03 03:03:06");
    EXPECT_TRUE(unzip_accepts(folder / "a.txt.talvora"));
}

// An update carries the entries already there over as they are stored, without inflating
// and compressing them again: the bytes another writer compressed its own way stay as they
// are, and an entry beyond the entry limit is never inflated, not even to check it (so its
// damage goes unnoticed until it is read, which the limit refuses).
TEST(archive, an_update_carries_the_entries_over_as_they_are_stored) {
    temp_folder const folder;
    auto const path = folder / "a.txt.talvora";
    // The prepended script text defines the `damage` function called on the last line. The file
    // holds one entry deflated at level 1, so the writer's own compression would give other bytes,
    // and one entry of 17 MiB, which is beyond the reader's entry limit, and which is then
    // damaged.
    python(std::string{testing::python_damage_entry} +
               "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
               "    z.writestr('fast.bin', b'abc' * 100000)\n"
               "    z.writestr('bomb.bin', bytes(17 << 20))\n"
               "damage('bomb.bin')\n",
           path);
    // Each entry as it sits in the file, compressed bytes included, so byte-for-byte carry-over
    // can be compared.
    auto const before = testing::python_stored_entries(path);
    ASSERT_EQ(before.size(), 2u);

    add_entries(path, {{L"new", "1"}});

    auto const after = testing::python_stored_entries(path);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    // The new entry comes after the two carried over and starts with its name.
    EXPECT_TRUE(after[2].starts_with("new "));
    archive_input input{path};
    // Skips to the damaged entry: the update copied it without noticing the damage, and only
    // reading it reports invalid data.
    ASSERT_TRUE(input.next_entry() && input.next_entry());
    std::array<std::uint8_t, 100> buffer{};
    EXPECT_EQ(raised_by([&] { input.read(buffer); }).code(), error_code::invalid_data);
}

// Reading stops at max_entry_size: at once for an entry that says it is larger, as soon as
// the limit is passed for one that hides its size.
TEST(archive_input, reads_an_entry_only_up_to_the_entry_limit) {
    temp_folder const folder;
    auto const path = folder / "a.talvora";
    // Three entries of zeros: "fits" is 16 MiB, "claims" one byte more. For "hides", the script
    // overwrites the uncompressed-size field of its local header and of the last central header
    // (the one for "hides") with 100, so the entry says 100 bytes but inflates to 64 MiB.
    python("with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "    z.writestr('fits', bytes(16 << 20))\n"
           "    z.writestr('claims', bytes((16 << 20) + 1))\n"
           "    z.writestr('hides', bytes(64 << 20))\n"
           "data = bytearray(open(out, 'rb').read())\n"
           "i = zipfile.ZipFile(out).getinfo('hides')\n"
           "data[i.header_offset + 22:i.header_offset + 26] = (100).to_bytes(4, 'little')\n"
           "central = data.rfind(b'PK\\x01\\x02')\n"
           "data[central + 24:central + 28] = (100).to_bytes(4, 'little')\n"
           "open(out, 'wb').write(data)\n",
           path);
    struct case_ {
        char const* name;
        bool refused;
        // Most bytes the reader may hand out for this entry before it stops.
        std::size_t at_most;
    };
    // The cases place the limit at 16 MiB: "fits" passes and delivers all its bytes, "claims" is
    // refused before any byte, and "hides" may overrun by at most one 65536-byte buffer before it
    // is refused.
    std::vector<case_> const cases = {
        {"fits", false, max_entry_size},
        {"claims", true, 0},
        {"hides", true, max_entry_size + 65536},
    };
    archive_input input{path};
    std::vector<std::uint8_t> buffer(65536);
    for (auto const& [name, refused, at_most] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(input.next_entry());
        std::size_t delivered = 0;
        bool was_refused = false;
        try {
            // read returns 0 at the end of the entry; a refusal arrives as a winapi_error and is
            // counted only if its code is invalid_data.
            while (std::size_t const got = input.read(buffer)) {
                delivered += got;
            }
        } catch (winapi_error const& error) {
            was_refused = error.code() == error_code::invalid_data;
        }
        EXPECT_EQ(was_refused, refused);
        EXPECT_LE(delivered, at_most);
    }
}

// What is not a regular file is neither read as an archive nor replaced by one; a named
// pipe is never waited for (each case runs in a child process, so that a hang fails).
TEST(archive, refuses_an_archive_that_is_not_a_regular_file) {
    temp_folder const folder;
    auto const pipe_path = folder / "pipe.talvora";
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    auto const device_path = folder / "device.talvora";
    // A symlink to /dev/null stands for a device; after the test it must still be a symlink, not
    // replaced by an archive file.
    std::filesystem::create_symlink("/dev/null", device_path);
    auto const folder_path = folder / "folder.talvora";
    std::filesystem::create_directory(folder_path);

    for (auto const& path : {pipe_path, device_path, folder_path}) {
        SCOPED_TRACE(path.filename().string());
        // Refused means the expected message, with details that start with the path followed by "
        // is a", as in "is a folder" or "is a named pipe".
        auto const refused = [&](auto&& action, std::wstring const& message) {
            auto const error = raised_by(action);
            return error.message() == message &&
                   error.details().starts_with(path.wstring() + L" is a");
        };
        // Creating an entry is the first step that touches the existing file, so it is where the
        // writer must refuse; run_in_child turns a hang on the pipe into a failed case.
        EXPECT_EQ(testing::run_in_child([&] {
                      archive target{path, true};
                      return refused([&] { target.create_entry(L"new"); },
                                     L"Error creating archived file")
                                 ? 0
                                 : 1;
                  }),
                  0);
        EXPECT_EQ(testing::run_in_child([&] {
                      return refused([&] { archive_input{path}; }, L"Error opening archive") ? 0
                                                                                             : 1;
                  }),
                  0);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(device_path));
    EXPECT_EQ(other_files(folder.path(), {"pipe.talvora", "device.talvora", "folder.talvora"}),
              std::vector<std::string>{});
}

// The zip format counts at most 65535 entries without its 64-bit extension: an archive
// that holds that many takes no more, and one that holds more is refused when read.
TEST(archive, holds_at_most_65535_entries) {
    temp_folder const folder;
    auto const path = folder / "a.talvora";
    python("with zipfile.ZipFile(out, 'w') as z:\n"
           "    for i in range(65535):\n"
           "        z.writestr('%d' % i, b'')\n",
           path);
    // A full archive must stay byte for byte as it was when the extra entry is refused.
    auto const before = read_file(path);
    auto const full = raised_by([&] { add_entries(path, {{L"one more", "1"}}); });
    EXPECT_EQ(full.message(), L"Error creating archived file");
    EXPECT_EQ(full.details(), L"An archive may hold at most 65535 entries");
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(entries_of(path).size(), 65535u);

    // Python appends a 65536th entry; the reader walks the first 65535 entries, then fails with
    // invalid_data instead of returning the last one.
    python("with zipfile.ZipFile(out, 'a') as z:\n"
           "    z.writestr('one more', b'')\n",
           path);
    std::size_t walked = 0;
    auto const over = raised_by([&] {
        archive_input input{path};
        while (input.next_entry()) {
            ++walked;
        }
    });
    EXPECT_EQ(walked, 65535u);
    EXPECT_EQ(over.message(), L"Error opening archive");
    EXPECT_EQ(over.code(), error_code::invalid_data);
}

// Small archives are read whole, larger ones piece by piece: both ways notice the cancel.
TEST(archive, a_cancelled_update_leaves_the_archive_as_it_was) {
    // 200000 random bytes give a file read piece by piece and 1000 bytes one read whole, so both
    // read paths meet the cancel.
    for (std::size_t const size : {200000u, 1000u}) {
        SCOPED_TRACE(size);
        temp_folder const folder;
        auto const path = folder / "a.talvora";
        add_entries(path, {{L"old", pseudo_random(size, 10)}});
        auto const before = read_file(path);
        // The token is cancelled before the writer is even built, so the first step that reads the
        // existing archive, inside create_entry, must throw cancelled.
        utils::cancel_token const token;
        utils::cancellation_scope const scope{token};
        token.cancel();

        archive target{path, true};
        EXPECT_EQ(raised_by([&] { target.create_entry(L"new"); }).code(), error_code::cancelled);
        // Commit after the cancelled create must leave the file unchanged and no temporary file
        // behind.
        target.commit();
        EXPECT_EQ(read_file(path), before);
        EXPECT_EQ(other_files(folder.path(), {"a.talvora"}), std::vector<std::string>{});
    }
}

// Three entries, the first of `first_size` random bytes.
std::string make_valid_archive(temp_folder const& folder, std::size_t first_size = 5000) {
    // Every call writes valid.zip again and returns its bytes, so the file left in the folder is
    // from the last call; the damaged-archive test excludes it when it looks for stray files.
    auto const path = folder / "valid.zip";
    python_make_zip(path, {{"one", 0, 0, 0, "2001-01-01 00:00:00", pseudo_random(first_size, 9)},
                           {"two", 0, 0, 0, "2001-01-01 00:00:00", std::string(5000, 'a')},
                           {"three", 0, 0, 0, "2001-01-01 00:00:00", "abc"}});
    return read_file(path);
}

std::string with_byte_flipped(std::string bytes, std::size_t offset) {
    // XOR with 0x55 changes every bit it sets, so the byte always differs from before and the
    // damage is never a no-op.
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x55);
    return bytes;
}

TEST(archive, an_archive_that_cannot_be_read_to_its_end_is_never_replaced) {
    temp_folder const folder;
    // Larger archives are not read whole, but piece by piece.
    std::string const large = make_valid_archive(folder, 100000);
    // Made after `large`, so valid.zip on disk now holds this smaller archive.
    std::string const valid = make_valid_archive(folder);
    struct damage {
        char const* what;
        std::string content;
    };
    std::vector<damage> const cases = {
        {"cut in half", valid.substr(0, valid.size() / 2)},
        {"without its end record", valid.substr(0, valid.size() - 22)},
        {"with a damaged first entry", with_byte_flipped(valid, 100)},
        {"with a damaged second entry", with_byte_flipped(valid, valid.find("two") + 40)},
        {"not a zip archive", std::string(300, 't')},
        {"large, with a damaged first entry", with_byte_flipped(large, 100)},
        {"large, with a damaged second entry", with_byte_flipped(large, large.find("two") + 40)},
    };
    for (auto const& [what, content] : cases) {
        SCOPED_TRACE(what);
        // Each case overwrites the same damaged.talvora.
        auto const path = folder.write("damaged.talvora", content);

        archive target{path, true};
        // The writer reads the whole old archive before it starts a new entry, so damage anywhere,
        // even in the last entry, is found before anything is written.
        auto const error = raised_by([&] { target.create_entry(L"new"); });
        EXPECT_EQ(error.message(), L"Error creating archived file");
        EXPECT_EQ(error.code(), error_code::invalid_data);
        target.commit();

        EXPECT_EQ(read_file(path), content);
        EXPECT_EQ(other_files(folder.path(), {"damaged.talvora", "valid.zip"}),
                  std::vector<std::string>{});
        // Reading it fails the same way, whether at an entry or within one.
        EXPECT_EQ(raised_by([&] { entries_of(path); }).code(), error_code::invalid_data);
    }
}

// An empty file holds no archive: there is nothing in it to lose.
TEST(archive, an_empty_file_counts_as_no_archive) {
    temp_folder const folder;
    // An empty file reads as a missing archive, and an update writes a fresh archive over it, not
    // refusing it as damaged.
    auto const path = folder.write("a.talvora", "");
    EXPECT_EQ(raised_by([&] { archive_input{path}; }).code(), error_code::file_not_found);
    add_entries(path, {{L"first", "1"}});
    EXPECT_EQ(entries_of(path), (std::vector<named_content>{{L"first", "1"}}));
}

TEST(archive, a_sound_archive_without_entries_can_be_updated) {
    temp_folder const folder;
    auto const path = folder / "empty.talvora";
    // An archive with no entries, which is an end record alone, is a sound archive and is updated
    // like any other.
    python_make_zip(path, {});
    add_entries(path, {{L"first", "1"}});
    EXPECT_EQ(entries_of(path), (std::vector<named_content>{{L"first", "1"}}));
}

TEST(archive, read_all_refuses_an_entry_beyond_its_limit) {
    temp_folder const folder;
    auto const path = folder / "a.talvora";
    add_entries(path, {{L"entry", std::string(1000, 'x')}});
    archive_input input{path};
    ASSERT_TRUE(input.next_entry());
    // read_all's argument caps the entry's size: 1000 bytes against a cap of 999 is refused
    // instead of cut short.
    EXPECT_EQ(raised_by([&] { input.read_all(999); }).code(), error_code::invalid_data);
}

// Updates from several processes at once: each waits for the one before it, so no entry
// is lost.
TEST(archive, concurrent_updates_keep_every_entry) {
    temp_folder const folder;
    auto const path = folder / "shared.talvora";
    constexpr int writers = 4;
    constexpr int updates_each = 5;
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        // Separate processes rather than threads, so that locking between processes is tested too.
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Any exception gives exit status 1; _exit leaves without running the test framework's
            // teardown or destructors in the child.
            int status = 0;
            try {
                for (int update = 0; update < updates_each; ++update) {
                    // Names writer * 100 + update differ for every writer and update, so 20
                    // entries must be present at the end; any lost update shows as a smaller
                    // count.
                    add_entries(path, {{std::to_wstring(writer * 100 + update),
                                        pseudo_random(20000, static_cast<unsigned>(update))}});
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    for (pid_t const child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto const entries = entries_of(path);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(writers * updates_each));
    EXPECT_EQ(other_files(folder.path(), {"shared.talvora"}), std::vector<std::string>{});
}

// The same across the threads of one process.
TEST(archive, concurrent_updates_from_threads_keep_every_entry) {
    temp_folder const folder;
    constexpr int writers = 4;
    constexpr int updates_each = 5;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int writer = 0; writer < writers; ++writer) {
        // `writer` is captured by value because the loop variable changes while the thread runs.
        threads.emplace_back([&, writer] {
            try {
                for (int update = 0; update < updates_each; ++update) {
                    // Two archives in one folder: one of them is new for a while.
                    auto const name = update % 2 == 0 ? "even.talvora" : "odd.talvora";
                    add_entries(folder / name, {{std::to_wstring(writer * 100 + update), "x"}});
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(entries_of(folder / "even.talvora").size(), std::size_t{writers * 3});
    EXPECT_EQ(entries_of(folder / "odd.talvora").size(), std::size_t{writers * 2});
}

// A thread that opens a second writer for an archive it is writing would wait for itself.
TEST(archive, a_thread_cannot_write_one_archive_twice_at_once) {
    temp_folder const folder;
    // Both with no archive yet, when the file is only being created, and with an archive already
    // there.
    for (bool const exists : {false, true}) {
        SCOPED_TRACE(exists);
        auto const path = folder / "a.talvora";
        if (exists) {
            add_entries(path, {{L"old", "1"}});
        }
        archive first{path, true};
        first.create_entry(L"first");
        archive second{path, true};
        // The second writer throws sharing_violation instead of waiting for a lock its own thread
        // holds.
        EXPECT_EQ(raised_by([&] { second.create_entry(L"second"); }).code(),
                  error_code::sharing_violation);
        // A writer of another archive in the same folder is not held up.
        add_entries(folder / "b.talvora", {{L"other", "2"}});
        first.commit();
        // Removed so that the next pass starts b.talvora anew, as it did in this one.
        std::filesystem::remove(folder / "b.talvora");
    }
}

} // namespace
} // namespace talvora::data

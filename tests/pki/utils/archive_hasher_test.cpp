/*
 * Checks archive_hasher, which puts a hash entry for each document into a ZIP archive named after
 * the document plus ".talvora" in the same folder. The entry is named owner.document.tvahsh, where
 * the owner is USERNAME, or USER when USERNAME is empty. Its content is the metadata length as
 * eight hex digits, then the metadata, then the raw SHA-1 of the document followed by the
 * metadata. Digests are checked against Python's hashlib, and archives against unzip and Python's
 * zipfile. Nothing is written until finish(). Earlier entries survive, and a failure leaves no
 * archive or leaves a damaged one untouched.
 */
#include "data/archive_test_support.hpp"
#include "support/command.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/data/archive_entry_reader.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"
#include "talvora/utils/utf.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using namespace data::archive_testing;
using testing::env_guard;
using testing::read_file;
using testing::temp_folder;

// SHA-1 as Python's hashlib computes it, raw.
std::string reference_sha1(std::string const& bytes, temp_folder const& folder) {
    auto const input = folder.write("sha1-input", bytes);
    auto const result = testing::run_command(
        "python3 -c 'import hashlib,sys; print(hashlib.sha1(open(sys.argv[1],\"rb\").read())"
        ".hexdigest())' " +
        testing::shell_quote(input.string()));
    std::filesystem::remove(input);
    // EXPECT, not ASSERT: if Python fails, the digest comes back short and the later comparison
    // fails with it.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::string digest;
    // Turns hex pairs into raw bytes, stopping at the newline or when fewer than two characters
    // remain; "a9" becomes the byte 0xA9.
    for (std::size_t i = 0; i + 1 < result.output.size() && result.output[i] != '\n'; i += 2) {
        digest += static_cast<char>(std::stoi(result.output.substr(i, 2), nullptr, 16));
    }
    return digest;
}

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Gives repeatable bytes that are not periodic over 256: byte 1 is 31, and byte 257 is
        // (7967 + 1) & 0xFF = 32.
        bytes[i] = static_cast<char>((i * 31 + i / 257) & 0xFF);
    }
    return bytes;
}

// One batch over the documents.
template <typename Getter>
void hash_batch(archive_hasher_templ<Getter> const& hasher,
                std::vector<std::filesystem::path> const& documents) {
    for (auto const& document : documents) {
        hasher(document);
    }
    // finish() runs once, after every document; the archive is written only then.
    hasher.finish();
}

void hash(std::vector<std::filesystem::path> const& documents, std::string const& metadata) {
    // No metadata picks empty_metadata_getter; otherwise every document in the batch gets the same
    // metadata through shared_metadata_getter.
    if (metadata.empty()) {
        hash_batch(archive_hasher_templ<empty_metadata_getter>{acquire()}, documents);
    } else {
        hash_batch(
            archive_hasher_templ<shared_metadata_getter>{
                acquire(), shared_metadata_getter{octet_buffer{metadata}}},
            documents);
    }
}

TEST(archive_hasher, writes_one_entry_named_after_the_owner_and_the_document) {
    struct case_ {
        std::optional<std::string> username;
        std::optional<std::string> user;
        std::string document;
        std::size_t document_size;
        std::string metadata;
        std::wstring entry;
        std::string prefix;
    };
    // The prefix is the metadata length as eight uppercase hex digits, so 300 gives "0000012C". A
    // non-empty USERNAME wins over USER, and an empty one falls back to USER. With neither set,
    // the owner is empty and the entry name starts with the dot.
    std::vector<case_> const cases = {
        {"alice", "ignored", "a.txt", 100000, "", L"alice.a.txt.tvahsh", "00000000"},
        {"alice", std::nullopt, "a.txt", 5000, std::string(300, 'm'), L"alice.a.txt.tvahsh",
         "0000012C"},
        {std::nullopt, "bob", "zpráva č. 1.pdf", 70000, "", L"bob.zpráva č. 1.pdf.tvahsh",
         "00000000"},
        {"", "bob", "a.txt", 10, "", L"bob.a.txt.tvahsh", "00000000"},
        {std::nullopt, std::nullopt, "a.txt", 10, "", L".a.txt.tvahsh", "00000000"},
        {std::nullopt, std::nullopt, "empty", 0, "", L".empty.tvahsh", "00000000"},
        {std::nullopt, std::nullopt, "empty", 0, "<m/>", L".empty.tvahsh", "00000004"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(utils::wide_to_utf8(c.entry) + " with " + std::to_string(c.metadata.size()) +
                     " bytes of metadata");
        temp_folder const folder;
        env_guard const username{"USERNAME", c.username};
        env_guard const user{"USER", c.user};
        std::string const content = pattern(c.document_size);
        auto const document = folder.write(c.document, content);

        hash({document}, c.metadata);

        // The archive path is the document's full name plus ".talvora", so "a.txt" gives
        // "a.txt.talvora".
        auto const archive_path = folder / (c.document + ".talvora");
        auto const entries = entries_of(archive_path);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first, c.entry);
        // The SHA-1 covers the document bytes followed by the metadata, not the document alone. An
        // empty document therefore hashes the metadata only.
        EXPECT_EQ(entries[0].second,
                  c.prefix + c.metadata + reference_sha1(content + c.metadata, folder));
        // The entry is looked up by document name plus ".tvahsh", without the owner, and the
        // reader reports the owner it found.
        data::archive_entry_reader const reader{data::archive{archive_path, true},
                                                utils::utf8_to_wide(c.document) + L".tvahsh"};
        ASSERT_TRUE(reader);
        EXPECT_EQ(utils::wide_to_utf8(reader.owner()),
                  c.username.value_or("").empty() ? c.user.value_or("") : *c.username);
        EXPECT_TRUE(testing::unzip_accepts(archive_path));
        EXPECT_EQ(testing::python_zip_listing(archive_path).at(0).name,
                  utils::wide_to_utf8(c.entry));
    }
}

TEST(archive_hasher, hashing_again_keeps_every_earlier_entry) {
    temp_folder const folder;
    env_guard const username{"USERNAME", "alice"};
    auto const document = folder.write("report.pdf", "the report");
    auto const archive_path = folder / "report.pdf.talvora";
    std::vector<testing::zip_listing_entry> const earlier = {
        {"carol.report.pdf.tvasig", 0, 0, 0, "2004-05-06 07:08:10", "00000000signature"},
        {"carol.cer", 0, 0, 0, "2004-05-06 07:08:10", "certificate"},
        {"report.pdf.tvatsp", 0, 0, 0, "2011-01-01 12:00:00", "reply"},
    };
    // Three earlier entries with their own names, times and contents; all of them must come
    // through unchanged and in order.
    testing::python_make_zip(archive_path, earlier);

    // Hashing one document twice in a batch adds two identical entries after the earlier three,
    // five in all.
    hash({document, document}, ""); // twice in one batch

    auto const listing = testing::python_zip_listing(archive_path);
    ASSERT_EQ(listing.size(), 5u);
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(listing[i].name, earlier[i].name);
        EXPECT_EQ(listing[i].time, earlier[i].time);
        EXPECT_EQ(listing[i].content, earlier[i].content);
    }
    std::string const expected = "00000000" + reference_sha1("the report", folder);
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(listing[i].name, "alice.report.pdf.tvahsh");
        EXPECT_EQ(listing[i].content, expected);
    }
}

TEST(archive_hasher, a_batch_cut_short_by_an_error_keeps_what_it_did_once_finished) {
    temp_folder const folder;
    env_guard const username{"USERNAME", "alice"};
    auto const first = folder.write("first.txt", "1");
    archive_hasher_templ<empty_metadata_getter> const hasher{acquire()};
    hasher(first);
    // The missing document throws, but the entry already queued for the first document is kept for
    // finish().
    EXPECT_THROW(hasher(folder / "missing.txt"), winapi_error);
    // Until finish() runs, nothing is on disk, not even the first document's archive.
    EXPECT_FALSE(std::filesystem::exists(folder / "first.txt.talvora"));
    hasher.finish();
    EXPECT_EQ(entries_of(folder / "first.txt.talvora").size(), 1u);
}

TEST(archive_hasher, a_document_that_cannot_be_read_leaves_no_archive) {
    temp_folder const folder;
    auto const error = raised_by([&] { hash({folder / "missing.txt"}, ""); });
    EXPECT_EQ(error.message(), L"Error opening file");
    EXPECT_EQ(error.code(), error_code::file_not_found);
    // Only a missing document was named, and no archive or temporary file may be left in the
    // folder.
    EXPECT_EQ(other_files(folder.path(), {}), std::vector<std::string>{});
}

TEST(archive_hasher, a_damaged_archive_is_left_as_it_was) {
    temp_folder const folder;
    auto const document = folder.write("a.txt", "text");
    // Starts with a ZIP local header signature but is not a valid archive.
    auto const archive_path = folder.write("a.txt.talvora", "PK\x03\x04 not really");
    auto const error = raised_by([&] { hash({document}, ""); });
    EXPECT_EQ(error.message(), L"Error creating archived file");
    // The damaged archive keeps its bytes, and no other file appears beside it.
    EXPECT_EQ(read_file(archive_path), "PK\x03\x04 not really");
    EXPECT_EQ(other_files(folder.path(), {"a.txt", "a.txt.talvora"}), std::vector<std::string>{});
}

} // namespace
} // namespace talvora::pki

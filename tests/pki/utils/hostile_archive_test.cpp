// Archives are input anyone can edit: verifying and merging damaged or malicious ones must
// stay within bounded memory and time, never touch the file system through entry names,
// and report the failure in the results.

#include "pki/utils/evidence.hpp"
#include "support/command.hpp"
#include "support/store_fixture.hpp"
#include "support/zip_tools.hpp"
#include "talvora/pki/utils/file_verifier.hpp"
#include "talvora/pki/utils/merge.hpp"

#include <set>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using namespace testing;

class hostile_archive_test : public store_fixture {
protected:
    // Writes the document's archive with a Python script that gets the archive path as
    // sys.argv[1] and a zipfile module.
    void write_archive(std::string const& body) const {
        std::string const script = "import sys, zipfile, zlib\nout = sys.argv[1]\n" + body;
        auto const ran = run_command("python3 -c " + shell_quote(script) + " " +
                                     shell_quote(archive_of(document_).string()) + " 2>&1");
        ASSERT_EQ(ran.exit_code, 0) << ran.output;
    }

    file_verification_results verify() const {
        file_verification_results results;
        make_file_verifier()(document_, results, true);
        return results;
    }

    std::set<std::string> folder_contents() const {
        std::set<std::string> names;
        for (auto const& entry : std::filesystem::recursive_directory_iterator{folder_.path()}) {
            names.insert(entry.path().lexically_relative(folder_.path()).string());
        }
        return names;
    }

    std::filesystem::path const document_ = folder_.write("report.pdf", "the report");
};

TEST_F(hostile_archive_test, an_entry_that_inflates_beyond_the_limit_fails_only_itself) {
    // 64 MiB of zeros, a few hundred kilobytes deflated, where a hash entry belongs.
    write_archive("with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('u.report.pdf.tvahsh', bytes(64 << 20))\n");
    auto const results = verify();
    ASSERT_EQ(results.hashes.size(), 1u); // the first hash result is always listed
    EXPECT_FALSE(results.hashes[0]->valid);
    EXPECT_TRUE(results.hashes[0]->checked);
}

TEST_F(hostile_archive_test, sixty_thousand_entries_are_walked_in_bounded_time) {
    write_archive("with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:\n"
                  "    for i in range(60000):\n"
                  "        z.writestr('o%d.report.pdf.tvasig' % i, b'00000000garbage')\n"
                  "    for i in range(2000):\n"
                  "        z.writestr('o%d.cer' % i, b'not a certificate')\n");
    auto const results = verify();
    EXPECT_TRUE(results.checked);
    EXPECT_TRUE(results.valid);
    EXPECT_TRUE(results.signatures.empty());
}

// More entries than an archive may hold end the walk there: the archive is reported as
// damaged instead of being walked once per kind of entry.
TEST_F(hostile_archive_test, an_archive_of_more_entries_than_allowed_is_refused) {
    write_archive("with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:\n"
                  "    for i in range(200000):\n"
                  "        z.writestr('o%d.other.pdf.tvasig' % i, b'00000000garbage')\n");
    auto const results = verify();
    EXPECT_TRUE(results.checked);
    EXPECT_FALSE(results.valid);
    EXPECT_EQ(results.message, L"Error opening archive");
    EXPECT_EQ(results.detail, L"An archive may hold at most 65535 entries");
}

// A qualifying source that also holds a deflate bomb (256 MiB of zeros in a few hundred
// kilobytes): the bomb is merged as it is stored and never inflated. Its data is damaged,
// so that inflating it anywhere would fail the merge.
TEST_F(hostile_archive_test, a_bomb_in_a_source_is_merged_as_stored_never_inflated) {
    sign_document(document_, hierarchy().signer);
    write_archive(std::string{python_damage_entry} +
                  "info = zipfile.ZipInfo('bomb.bin', (2020, 1, 1, 0, 0, 0))\n"
                  "info.compress_type = zipfile.ZIP_DEFLATED\n"
                  "with zipfile.ZipFile(out, 'a') as z, z.open(info, 'w') as f:\n"
                  "    for _ in range(256):\n"
                  "        f.write(bytes(1 << 20))\n"
                  "damage('bomb.bin')\n");
    std::filesystem::create_directory(folder_ / "copy");
    auto const target = folder_.write("copy/report.pdf", "the report");

    auto const merged = merge_to(target, {archive_of(document_)});

    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].outcome, merge_outcome::merged);
    auto const source_entries = python_stored_entries(archive_of(document_));
    auto const target_entries = python_stored_entries(archive_of(target));
    ASSERT_FALSE(source_entries.empty());
    EXPECT_EQ(target_entries.back(), source_entries.back());
    EXPECT_TRUE(target_entries.back().starts_with("bomb.bin "));
}

TEST_F(hostile_archive_test, entry_names_are_never_paths) {
    auto const& signer = hierarchy().signer;
    sign_document(document_, signer);
    auto const before = folder_contents();
    write_archive("src = zipfile.ZipFile(out)\n"
                  "entries = [(i.filename, src.read(i)) for i in src.infolist()]\n"
                  "src.close()\n"
                  "with zipfile.ZipFile(out, 'w') as z:\n"
                  "    for name, data in entries:\n"
                  "        z.writestr('../../' + name, data)\n"
                  "        z.writestr('/tmp/' + name, data)\n");
    auto const results = verify();
    EXPECT_FALSE(results.signatures.empty()); // the names still end as the document's names
    auto const target = folder_.write("copy.pdf", "the report");
    merge_to(target, {archive_of(document_)});
    auto after = folder_contents();
    after.erase("copy.pdf");
    after.erase("copy.pdf.talvora");
    EXPECT_EQ(after, before);
}

TEST_F(hostile_archive_test, damaged_archives_are_reported_and_left_alone) {
    hash_document(document_);
    sign_document(document_, hierarchy().signer);
    std::string const good = read_file(archive_of(document_));
    struct row {
        char const* what;
        std::string bytes;
    };
    std::string flipped = good;
    for (std::size_t i = 40; i < flipped.size(); i += 97) {
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    }
    for (auto const& [what, bytes] : {
             row{"truncated", good.substr(0, good.size() / 2)},
             row{"garbage in every field", flipped},
             row{"not a zip archive", std::string(5000, 'x')},
             row{"empty", ""},
         }) {
        folder_.write("report.pdf.talvora", bytes);
        file_verification_results results;
        EXPECT_NO_THROW(make_file_verifier()(document_, results, true)) << what;
        EXPECT_TRUE(results.checked) << what;
        // Nothing is ever written back to a damaged archive.
        auto const target = folder_.write("target.pdf", "the report");
        EXPECT_NO_THROW(merge_to(target, {archive_of(document_)})) << what;
        EXPECT_EQ(read_file(archive_of(document_)), bytes) << what;
    }
}

} // namespace
} // namespace talvora::pki

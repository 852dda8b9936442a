/*
 * Tests merge_to, which copies entries from source evidence archives into the target document's
 * archive and returns one result per source with its outcome and entry counts. entry_names lists
 * an archive's entries in stored order, recorded_progress records each progress call and can ask
 * for cancellation, and the fixture makes copies of the target document that carry their own
 * evidence. The tests cover skipped sources, merging the same source twice, an invalid timestamp
 * carried with a valid signature, cancelling part way, and a copy error that must leave the target
 * unchanged.
 */
#include "pki/utils/evidence.hpp"
#include "support/store_fixture.hpp"
#include "talvora/data/archive_input.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/utils/merge.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using namespace testing;

std::vector<std::wstring> entry_names(std::filesystem::path const& archive) {
    std::vector<std::wstring> names;
    // A target that never received an archive yields no names, so it compares equal to an empty
    // list.
    if (!std::filesystem::exists(archive)) {
        return names;
    }
    data::archive_input input{archive};
    while (input.next_entry()) {
        names.push_back(input.entry().name);
    }
    return names;
}

class recorded_progress : public merge_progress {
public:
    // A cancel_after of 0 never cancels.
    explicit recorded_progress(std::size_t cancel_after = 0) : cancel_after_{cancel_after} {}
    bool report(std::size_t processed, std::size_t total, std::wstring const& source) override {
        reports.push_back({processed, total, source});
        // Returning false asks merge_to to stop: with cancel_after 1, the report whose processed
        // count is 1 returns false.
        return cancel_after_ == 0 || processed < cancel_after_;
    }
    struct entry {
        std::size_t processed;
        std::size_t total;
        std::wstring source;
    };
    std::vector<entry> reports;

private:
    std::size_t cancel_after_;
};

class merge_test : public store_fixture {
protected:
    // A copy of the target document elsewhere, with its own evidence.
    std::filesystem::path
    copy_with(std::string const& name,
              std::function<void(std::filesystem::path const&)> const& evidence) const {
        // Nested names such as "hashed/contract.pdf" need their folders created before the write.
        std::filesystem::create_directories((folder_ / ("copies/" + name)).parent_path());
        // The copy has the same bytes as the target, so its evidence concerns the same document.
        auto const copy = folder_.write("copies/" + name, "the contract");
        evidence(copy);
        return archive_of(copy);
    }

    std::filesystem::path const target_ = folder_.write("contract.pdf", "the contract");
};

TEST_F(merge_test, only_sources_that_prove_something_about_the_target_are_copied) {
    auto const hashed =
        copy_with("hashed/contract.pdf", [](auto const& doc) { hash_document(doc); });
    auto const signed_copy = copy_with("signed/contract.pdf", [](auto const& doc) {
        hash_document(doc);
        sign_document(doc, hierarchy().signer);
    });
    auto const other = folder_.write("copies/other.pdf", "another document");
    sign_document(other, hierarchy().signer);
    // Three hundred 'x' bytes under an archive name make a file that cannot be opened as an
    // archive.
    auto const damaged = folder_.write("copies/damaged.pdf.talvora", std::string(300, 'x'));
    std::filesystem::create_directory(folder_ / "copies/folder.pdf.talvora");
    auto const pipe = folder_ / "copies/pipe.pdf.talvora";
    // mkfifo makes a named pipe, which must be refused without blocking on a read.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    struct case_ {
        std::filesystem::path source;
        merge_outcome outcome;
    };
    // "x.talvora.bak" does not exist either, yet expects not_an_archive rather than missing, so
    // the name is judged before existence.
    std::vector<case_> const cases = {
        {hashed, merge_outcome::not_qualified},
        {archive_of(other), merge_outcome::not_qualified},
        {folder_ / "missing.talvora", merge_outcome::missing},
        {folder_ / "x.talvora.bak", merge_outcome::not_an_archive},
        {damaged, merge_outcome::damaged},
        {folder_ / "copies/folder.pdf.talvora", merge_outcome::not_regular},
        {pipe, merge_outcome::not_regular},
    };
    std::vector<std::filesystem::path> sources;
    for (auto const& row : cases) {
        sources.push_back(row.source);
    }
    // All sources go in one call, and results come back one per source in input order.
    auto const skipped = merge_to(target_, sources);
    ASSERT_EQ(skipped.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].source.string());
        EXPECT_EQ(skipped[i].source, cases[i].source);
        EXPECT_EQ(skipped[i].outcome, cases[i].outcome);
        EXPECT_EQ(skipped[i].entries_added, 0u);
    }
    // Row 4 is the damaged source, the only one expected to carry an error text.
    EXPECT_EQ(skipped[4].error, L"Error opening archive");
    EXPECT_TRUE(entry_names(archive_of(target_)).empty());

    recorded_progress progress;
    // One source gives exactly one progress report, naming the source by file name only, not by
    // its full path.
    auto const merged = merge_to(target_, {signed_copy}, &progress);
    auto const names = entry_names(archive_of(target_));
    EXPECT_EQ(names, entry_names(signed_copy)); // every entry, the hash included
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].outcome, merge_outcome::merged);
    EXPECT_EQ(merged[0].entries_added, names.size());
    ASSERT_EQ(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports[0].source, L"contract.pdf.talvora");

    // Merging the same source again adds nothing: its entries are there already.
    auto const again = merge_to(target_, {signed_copy});
    EXPECT_EQ(entry_names(archive_of(target_)), names);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].outcome, merge_outcome::merged);
    EXPECT_EQ(again[0].entries_added, 0u);
    // On the repeat merge, entries already in the target are counted as present rather than added.
    EXPECT_EQ(again[0].entries_present, names.size());
}

TEST_F(merge_test, a_valid_signature_carries_an_invalid_timestamp_along) {
    auto const source = copy_with("stamped/contract.pdf", [](auto const& doc) {
        sign_document(doc, hierarchy().signer);
        // The timestamp authority rejects the request, yet the entry is still copied because the
        // signature makes the source qualify.
        timestamp_document(doc, tsa_answer::reject);
    });
    merge_to(target_, {source});
    auto const names = entry_names(archive_of(target_));
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), L"contract.pdf.tvatsp");
}

TEST_F(merge_test, cancelling_keeps_what_was_copied) {
    auto const first = copy_with("a/contract.pdf",
                                 [](auto const& doc) { sign_document(doc, hierarchy().signer); });
    auto const second = copy_with("b/contract.pdf",
                                  [](auto const& doc) { sign_document(doc, hierarchy().signer); });
    recorded_progress cancel_after_first{1};
    // The report after the first source returns false, so the second source is never copied, while
    // the first one's entries stay in the target.
    merge_to(target_, {first, second}, &cancel_after_first);
    EXPECT_EQ(cancel_after_first.reports.size(), 1u);
    EXPECT_EQ(entry_names(archive_of(target_)), entry_names(first));
}

TEST_F(merge_test, a_copy_error_leaves_the_target_as_it_was) {
    hash_document(target_);
    std::string const before = read_file(archive_of(target_));
    auto const source = copy_with("damaged/contract.pdf", [](auto const& doc) {
        sign_document(doc, hierarchy().signer);
        // An entry verification never reads, whose data does not match its checksum.
        add_entry(archive_of(doc), L"zzz.bin", bytes_of("intact payload bytes"));
    });
    std::string damaged = read_file(source);
    // The payload must be stored uncompressed to be found in the raw bytes; changing one byte
    // makes its data disagree with its checksum.
    auto const at = damaged.rfind("intact payload bytes");
    ASSERT_NE(at, std::string::npos) << "the entry should be stored, not deflated";
    damaged[at] = 'X';
    folder_.write("copies/damaged/contract.pdf.talvora", damaged);

    // Copying the damaged entry throws, and the target archive's bytes still equal those read
    // before the call.
    EXPECT_THROW(merge_to(target_, {source}), winapi_error);
    EXPECT_EQ(read_file(archive_of(target_)), before);
}

} // namespace
} // namespace talvora::pki

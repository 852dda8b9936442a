/*
 * Tests the text side of an item row: which overlay picture names stand for a file's signature and
 * timestamp results, and which caption lines a row shows for its nearness. results_of builds a
 * file_verification_results from compact outcome rows so each case reads as a list of states. A
 * null results pointer stands for a file that has not been verified.
 */
#include "support/numbered_catalogue.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/item_row_lines.hpp"
#include "talvora/gui/item_row_overlays.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using pki::file_verification_results;

// One verification result's state; trusted applies only to timestamps, where it fills tsa_trusted.
struct outcome {
    bool checked;
    bool valid;
    bool trusted = false;
};
constexpr outcome holds{true, true};
constexpr outcome holds_trusted{true, true, true};
constexpr outcome failed{true, false};
constexpr outcome unchecked{false, false};

file_verification_results results_of(std::vector<outcome> const& signatures,
                                     std::vector<outcome> const& timestamps) {
    file_verification_results results;
    for (auto const& state : signatures) {
        auto signature = std::make_shared<pki::signature_verification_result>();
        signature->checked = state.checked;
        signature->valid = state.valid;
        results.signatures.push_back(signature);
    }
    for (auto const& state : timestamps) {
        auto timestamp = std::make_shared<pki::timestamp_verification_result>();
        timestamp->checked = state.checked;
        timestamp->valid = state.valid;
        timestamp->tsa_trusted = state.trusted;
        results.timestamps.push_back(timestamp);
    }
    return results;
}

TEST(item_row_overlays, name_the_state_of_the_signatures_and_timestamps) {
    struct case_row {
        char const* what;
        std::vector<outcome> signatures;
        std::vector<outcome> timestamps;
        std::wstring_view signature;
        std::wstring_view timestamp;
    };
    // The cases show the order of the rules: no results of a kind gives unknown, any failed or
    // unchecked result gives none, and only when all are valid does trust decide, with one
    // untrusted timestamp making the whole set untrusted. A trusted timestamp that is not valid
    // still counts as failed.
    std::vector<case_row> const cases{
        {"nothing found", {}, {}, L"ovl_sig_unknown", L"ovl_tsp_unknown"},
        {"all good, trusted", {holds, holds}, {holds_trusted}, L"ovl_sig_ok", L"ovl_tsp_trusted"},
        {"one trusted, one not",
         {holds},
         {holds_trusted, holds},
         L"ovl_sig_ok",
         L"ovl_tsp_untrusted"},
        {"one failed", {holds, failed}, {holds_trusted, failed}, L"ovl_sig_none", L"ovl_tsp_none"},
        {"one not checked", {unchecked}, {unchecked}, L"ovl_sig_none", L"ovl_tsp_none"},
        {"trusted but not valid", {}, {{true, false, true}}, L"ovl_sig_unknown", L"ovl_tsp_none"},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.what);
        auto const results = results_of(row.signatures, row.timestamps);
        EXPECT_EQ(signature_overlay(&results), row.signature);
        EXPECT_EQ(timestamp_overlay(&results), row.timestamp);
    }
    EXPECT_EQ(signature_overlay(nullptr), L"ovl_sig_unknown"); // not verified
    EXPECT_EQ(timestamp_overlay(nullptr), L"ovl_tsp_unknown");
}

TEST(item_row_lines, an_unverified_file_counts_question_marks) {
    // With no results each count shows as ?; the current row puts the three counts on their own
    // lines, a neighbour joins them on one line with a comma and two spaces, and near and far rows
    // show no lines.
    EXPECT_EQ(item_row_lines(nullptr, row_nearness::current),
              (std::vector<std::wstring>{L"Hash count: ?", L"Signature count: ?",
                                         L"Timestamp count: ?"}));
    EXPECT_EQ(
        item_row_lines(nullptr, row_nearness::neighbour),
        (std::vector<std::wstring>{L"Hash count: ?,  Signature count: ?,  Timestamp count: ?"}));
    EXPECT_TRUE(item_row_lines(nullptr, row_nearness::near).empty());
    EXPECT_TRUE(item_row_lines(nullptr, row_nearness::far).empty());
}

TEST(item_row_lines, the_current_row_lists_algorithms_signers_and_times) {
    auto results = results_of({holds, failed}, {holds, holds});
    // Default-constructed hash results are expected to be listed as SHA-1.
    results.hashes.push_back(std::make_shared<pki::msgdigest_verification_result>());
    results.hashes.push_back(std::make_shared<pki::msgdigest_verification_result>());
    auto const signer = testing::make_certificate({.common_name = "Ľubica Nováková"});
    results.signatures[0]->signer = signer.cert; // the second has no certificate
    results.timestamps[0]->time = pki::parse_generalized_time(L"20260314150926Z");
    // Formatted in local time, so the expected text follows the machine's time zone rather than a
    // fixed string.
    auto const stamped = pki::format_date_time_local(results.timestamps[0]->time);

    // A signer without a certificate and a timestamp without a time each show as ?.
    EXPECT_EQ(item_row_lines(&results, row_nearness::current),
              (std::vector<std::wstring>{L"Hash count: 2 [SHA-1, SHA-1]",
                                         L"Signature count: 2 [Ľubica Nováková, ?]",
                                         L"Timestamp count: 2 [" + stamped + L", ?]"}));
    EXPECT_EQ(
        item_row_lines(&results, row_nearness::neighbour),
        (std::vector<std::wstring>{L"Hash count: 2,  Signature count: 2,  Timestamp count: 2"}));

    // With nothing found the counts are 0 and the bracketed list is left out.
    file_verification_results const nothing_found;
    EXPECT_EQ(item_row_lines(&nothing_found, row_nearness::current),
              (std::vector<std::wstring>{L"Hash count: 0", L"Signature count: 0",
                                         L"Timestamp count: 0"}));
}

TEST(item_row_lines, the_captions_are_catalogue_texts_209_to_211) {
    // While this catalogue is in scope each caption comes out as # and its number, so the
    // expectation proves which catalogue entries the captions use.
    testing::numbered_catalogue const catalogue{localisation::catalogue_program::sorvane};
    EXPECT_EQ(item_row_lines(nullptr, row_nearness::neighbour),
              (std::vector<std::wstring>{L"#209?,  #210?,  #211?"}));
}

} // namespace
} // namespace talvora::gui

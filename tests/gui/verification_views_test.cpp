// What the verification information shows about results, without a window.
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/verification_views.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using testing::day;

// Builds a result that is checked and valid or invalid as asked; a valid one gets an empty detail,
// an invalid one an error message and detail.
template <typename Result>
std::shared_ptr<Result> result(bool checked, bool valid) {
    auto made = std::make_shared<Result>();
    made->checked = checked;
    made->valid = valid;
    made->message = valid ? L"Operation completed successfully" : L"Error verifying signature";
    made->detail = valid ? L"" : L"The signature does not match";
    return made;
}

// Flattens the buttons' enabled flags in their order, so a whole row of buttons can be compared at
// once.
std::vector<bool> enabled(result_view const& view) {
    std::vector<bool> states;
    for (auto const& button : view.buttons)
        states.push_back(button.enabled);
    return states;
}

class verification_views_test : public testing::store_fixture {
protected:
    // Valid for ten days a month ago.
    testing::clock_time const issued_at = testing::now() - 30 * day;
    // The signer's certificate runs from 30 days ago to 20 days ago, so it has already expired at
    // `now`.
    testing::issued signer = testing::make_certificate({.common_name = "Mária Sklenárová",
                                                        .san_email = "maria@example.sk",
                                                        .not_before = issued_at,
                                                        .not_after = issued_at + 10 * day});
    testing::issued authority = testing::make_certificate({.common_name = "Test TSA"});
    // `now` is taken once, so every signature_view call in a test judges validity at the same
    // moment.
    pki::time_point const now = testing::now();

    // A timestamp that holds, made at `when`.
    std::shared_ptr<pki::timestamp_verification_result> timestamp_at(testing::clock_time when) {
        // A valid timestamp with a TSA name but no TSA certificate; tests add the certificate or
        // trust where they need them.
        auto made = result<pki::timestamp_verification_result>(true, true);
        made->time = pki::make_timestamp_time(when);
        made->tsa_name = L"DirName: CN=Test TSA";
        return made;
    }
};

TEST_F(verification_views_test, a_file_never_verified_is_not_checked_on_every_page) {
    pki::file_verification_results const never;
    for (auto const& entries :
         {hash_entries(never), signature_entries(never), timestamp_entries(never)}) {
        EXPECT_TRUE(entries.labels.empty());
        EXPECT_FALSE(entries.selectable);
    }
    auto const general = general_facts(never);
    EXPECT_EQ(general.message, L"");
    // The counts are unsigned, so a sum of zero means each count is zero.
    EXPECT_EQ(general.hash_count + general.signature_count + general.timestamp_count, 0u);

    for (auto const& view :
         {hash_view(nullptr), signature_view(nullptr, now), timestamp_view(nullptr)}) {
        EXPECT_EQ(view.status, L"Not checked");
        EXPECT_EQ(view.message, L"");
        EXPECT_FALSE(view.buttons.empty());
        EXPECT_EQ(enabled(view), std::vector<bool>(view.buttons.size(), false));
    }
    auto const signature = signature_view(nullptr, now);
    EXPECT_EQ(signature.facts.at(1).value, L"Validity could not be determined");
    EXPECT_EQ(signature.facts.at(2).value, L"Validity could not be determined");
}

TEST_F(verification_views_test, a_failed_signature_is_listed_as_error_and_the_next_is_numbered) {
    pki::file_verification_results results;
    results.signatures = {result<pki::signature_verification_result>(true, false),
                          result<pki::signature_verification_result>(true, true)};
    results.signatures[1]->signer = signer.cert;
    results.signatures[1]->signature_present = true;

    auto const entries = signature_entries(results);
    EXPECT_EQ(entries.labels,
              (std::vector<std::wstring>{L"Error", L"1 - Mária Sklenárová  <maria@example.sk>"}));
    EXPECT_TRUE(entries.selectable);

    auto const failed = signature_view(results.signatures[0].get(), now);
    // With no signer certificate, the status says so instead of repeating the result's message;
    // message and detail still come from the result.
    EXPECT_EQ(failed.status, L"Signer certificate is missing");
    EXPECT_EQ(failed.message, L"Error verifying signature");
    EXPECT_EQ(failed.details, L"The signature does not match");
    EXPECT_EQ(enabled(failed), (std::vector<bool>{false, false, false}));

    // Expired now; without a timestamp the signing time is unknown.
    auto const valid = signature_view(results.signatures[1].get(), now);
    EXPECT_EQ(valid.status, L"The file is signed and the signature is valid");
    EXPECT_EQ(valid.facts.at(0).caption, L"Validity of signer's certificate");
    // Fact 1 judges the certificate at `now`, which is 20 days past not_after.
    EXPECT_EQ(valid.facts.at(1).value, L"Certificate not valid anymore");
    EXPECT_EQ(valid.facts.at(2).value, L"Validity could not be determined");
    // Read together with the cases below: the second button follows a valid timestamp and the
    // third follows the presence of metadata.
    EXPECT_EQ(enabled(valid), (std::vector<bool>{true, false, false}));

    // With a timestamp made before the certificate was issued, and with metadata.
    auto const timestamp = timestamp_at(issued_at - 2 * day);
    results.signatures[1]->timestamp = timestamp;
    results.signatures[1]->metadata = octet_buffer{std::string_view{"<talvora/>"}};
    auto const timestamped = signature_view(results.signatures[1].get(), now);
    // The timestamp lies two days before not_before, so fact 2, which judges the certificate at
    // the signing time, reports it as not yet valid.
    EXPECT_EQ(timestamped.facts.at(2).value, L"Certificate not valid yet");
    EXPECT_EQ(enabled(timestamped), (std::vector<bool>{true, true, true}));

    // A timestamp that failed says nothing about the signing time.
    timestamp->valid = false;
    auto const failed_timestamp = signature_view(results.signatures[1].get(), now);
    EXPECT_EQ(failed_timestamp.facts.at(2).value, L"Validity could not be determined");
    EXPECT_EQ(enabled(failed_timestamp), (std::vector<bool>{true, false, true}));
}

TEST_F(verification_views_test,
       a_timestamp_names_its_authority_and_time_and_says_if_it_is_trusted) {
    pki::file_verification_results results;
    // Two days after the certificate was issued, well inside its ten valid days.
    auto const made_at = issued_at + 2 * day;
    results.timestamps = {timestamp_at(made_at), timestamp_at(made_at),
                          result<pki::timestamp_verification_result>(false, false)};
    // Only the first timestamp has a TSA certificate; the second has none and the third was never
    // checked.
    results.timestamps[0]->tsa_certificate = authority.cert;
    auto const local = pki::format_date_time_local(pki::make_timestamp_time(made_at));

    auto const entries = timestamp_entries(results);
    // The name in the first label matches the certificate's common name, not the tsa_name string;
    // the second, without a certificate, shows no name, and the unchecked one is listed as Error.
    EXPECT_EQ(entries.labels, (std::vector<std::wstring>{L"1 - Test TSA <" + local + L">",
                                                         L"2 - <" + local + L">", L"Error"}));

    auto const untrusted = timestamp_view(results.timestamps[0].get());
    EXPECT_EQ(untrusted.status, L"The file is timestamped but the TSA is not trusted");
    EXPECT_EQ(untrusted.facts.at(0).value,
              pki::format_date_time_utc(pki::make_timestamp_time(made_at)));
    EXPECT_EQ(untrusted.facts.at(1).value, local);
    EXPECT_EQ(untrusted.facts.at(2).value, L"DirName: CN=Test TSA");
    EXPECT_EQ(enabled(untrusted), (std::vector<bool>{true, true, false}));

    results.timestamps[0]->tsa_trusted = true;
    auto const signature = result<pki::signature_verification_result>(true, true);
    results.timestamps[0]->signature = signature;
    auto const trusted = timestamp_view(results.timestamps[0].get());
    EXPECT_EQ(trusted.status, L"The file is timestamped and the TSA is trusted");
    // Setting both trust and a linked signature enables the third button as well.
    EXPECT_EQ(enabled(trusted), (std::vector<bool>{true, true, true}));

    // A valid timestamp without a TSA certificate has every button disabled.
    EXPECT_EQ(enabled(timestamp_view(results.timestamps[1].get())),
              (std::vector<bool>{false, false, false})); // no authority certificate
    // A result that was never checked shows the same status as a null pointer.
    EXPECT_EQ(timestamp_view(results.timestamps[2].get()).status, L"Not checked");
}

TEST_F(verification_views_test, a_hash_shows_both_values_and_whether_it_covers_metadata) {
    auto const hash = result<pki::msgdigest_verification_result>(true, true);
    // Two bytes that differ only in the last one; they are shown as lowercase hex, so 0x01 0xab
    // becomes "01ab".
    hash->computed = octet_buffer{std::string_view{"\x01\xab"}};
    hash->obtained = octet_buffer{std::string_view{"\x01\xac"}};

    auto const plain = hash_view(hash.get());
    EXPECT_EQ(plain.status, L"File integrity successfully verified");
    // Fact 0 is a heading, and its caption changes when the hash covers metadata.
    EXPECT_TRUE(plain.facts.at(0).heading);
    EXPECT_EQ(plain.facts.at(0).caption, L"Hashes of the file");
    EXPECT_EQ(plain.facts.at(1).value, L"01ab");
    EXPECT_EQ(plain.facts.at(2).value, L"01ac");
    // A single button, enabled only while there is metadata.
    EXPECT_EQ(enabled(plain), std::vector<bool>{false});

    hash->metadata = octet_buffer{std::string_view{"<talvora/>"}};
    auto const with_metadata = hash_view(hash.get());
    EXPECT_EQ(with_metadata.facts.at(0).caption, L"Hashes of the file (including the metadata)");
    EXPECT_EQ(enabled(with_metadata), std::vector<bool>{true});

    hash->valid = false; // the buttons need a hash that holds
    EXPECT_EQ(hash_view(hash.get()).status, L"File integrity verification failed");
    EXPECT_EQ(enabled(hash_view(hash.get())), std::vector<bool>{false});
}

TEST(general_facts, show_the_error_that_ended_the_verification_and_the_counts) {
    pki::file_verification_results results;
    // resize adds null entries; the counts are the vectors' sizes, whatever the entries hold.
    results.hashes.resize(1);
    results.signatures.resize(2);
    results.record_error(detailed_runtime_error{L"Error opening file", L"No such file"});
    auto const failed = general_facts(results);
    EXPECT_EQ(failed.message, L"Error opening file");
    EXPECT_EQ(failed.details, L"No such file");
    EXPECT_EQ(failed.hash_count, 1u);
    EXPECT_EQ(failed.signature_count, 2u);
    EXPECT_EQ(failed.timestamp_count, 0u);

    // Recording success clears the message of the error recorded before.
    results.record_success();
    EXPECT_EQ(general_facts(results).message, L"");
}

TEST(position_of, finds_a_linked_result_by_identity) {
    auto const first = std::make_shared<pki::timestamp_verification_result>();
    auto const second = std::make_shared<pki::timestamp_verification_result>();
    std::vector const list{first, second};
    // Positions are zero-based and found by pointer identity.
    EXPECT_EQ(position_of(list, second), 1u);
    // A new object with equal contents is a different pointer, so it is not found; a null pointer
    // is not found either.
    EXPECT_EQ(position_of(list, std::make_shared<pki::timestamp_verification_result>()),
              std::nullopt);
    EXPECT_EQ(position_of(list, std::shared_ptr<pki::timestamp_verification_result>{}),
              std::nullopt);
}

} // namespace
} // namespace talvora::gui

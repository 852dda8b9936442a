/*
 * Checks the table model behind the certificate list. Each column index gives one fact of a
 * certificate as text: name, e-mail, issuer, validity dates, key identifier, hash and full
 * subject. Provider and reader (columns 12 and 13) are filled only when the rows are built with
 * the detail flag. A second check covers `row_with_hash`, which finds a certificate's row by its
 * thumbprint regardless of letter case. A token-backed case shows what those detail columns hold
 * for a key on a SoftHSM token.
 */
#include "support/softhsm_token.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "talvora/gui/certificate_rows.hpp"
#include "talvora/pki/cert_store.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using namespace std::chrono;

TEST(certificate_rows, each_cell_shows_its_fact_of_the_certificate) {
    auto const issuer =
        testing::make_certificate({.common_name = "Test Issuing CA", .authority = true});
    auto const owner =
        testing::make_certificate({.common_name = "Ľubica Nováková",
                                   .organization = "Halvenor",
                                   .san_email = "lubica@example.sk",
                                   .not_before = sys_days{2026y / March / 5} + hours{10},
                                   .not_after = sys_days{2027y / March / 4} + hours{10}},
                                  &issuer);
    // With `false` the rows carry no provider details, which is why cells 12 and 13 below are
    // empty.
    certificate_rows const rows{{owner.cert}, false};

    EXPECT_EQ(rows.cell(0, 0), L"Ľubica Nováková");
    EXPECT_EQ(rows.cell(0, 1), L"lubica@example.sk");
    EXPECT_EQ(rows.cell(0, 2), L"Test Issuing CA");
    EXPECT_EQ(rows.cell(0, 3), L"2026-03-05");
    EXPECT_EQ(rows.cell(0, 4), L"2027-03-04");
    // Column 7 holds the certificate's key identifier property, written as hex.
    EXPECT_EQ(rows.cell(0, 7), owner.cert.property_hex(pki::key_identifier_prop_id));
    EXPECT_EQ(rows.cell(0, hash_column), owner.cert.thumbprint());
    EXPECT_NE(rows.cell(0, 11).find(L"CN=Ľubica Nováková"), std::wstring::npos);
    EXPECT_EQ(rows.cell(0, 12), L""); // the provider only when asked for
    EXPECT_EQ(rows.cell(0, 13), L"");
    // `cell` returns a reference to a stored string. The same address on two calls shows the text
    // is built once and then reused.
    EXPECT_EQ(&rows.cell(0, 0), &rows.cell(0, 0)); // made once
}

// A certificate whose key is on a token (the test runs in a process of its own, as CTest
// runs it, so that the token is the only one the process sees).
class certificate_rows_on_token : public testing::store_fixture {
protected:
    // The token exists for the life of each test; certificates put on it show up in the "My"
    // store.
    testing::process_token token;
};

TEST_F(certificate_rows_on_token, the_token_is_the_csp_and_its_slot_the_reader_when_asked) {
    // Puts the shared hierarchy's signer on the token under id "01". The next line expects it to
    // be the only certificate in "My".
    token.put(testing::hierarchy().signer, "01");
    auto const mine = pki::cert_store::open_system(L"My").certificates();
    ASSERT_EQ(mine.size(), 1u);
    certificate_rows const plain{mine, false};
    // The same certificate list is built twice, differing only in the detail flag, so the
    // difference in columns 12 and 13 is due to that flag alone.
    certificate_rows const detailed{mine, true};
    EXPECT_EQ(plain.cell(0, 12), L"");
    EXPECT_EQ(plain.cell(0, 13), L"");
    EXPECT_EQ(detailed.cell(0, 12), L"Test token");
    // On failure, only the cell's length is printed.
    EXPECT_TRUE(detailed.cell(0, 13).starts_with(L"SoftHSM slot")) << detailed.cell(0, 13).size();
}

TEST(certificate_rows, finds_the_row_of_a_hash_whatever_its_letter_case) {
    auto const first = testing::make_certificate({.common_name = "First"});
    auto const second = testing::make_certificate({.common_name = "Second"});
    certificate_rows const rows{{first.cert, second.cert}, false};
    // Lower-cases every letter of the thumbprint. A lookup with this copy must still find row 1.
    auto lower = second.cert.thumbprint();
    for (auto& letter : lower)
        letter = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(letter)));

    EXPECT_EQ(rows.row_with_hash(second.cert.thumbprint()), 1u);
    EXPECT_EQ(rows.row_with_hash(lower), 1u);
    // An empty hash and a hash that matches no row both give no row, not row 0.
    EXPECT_EQ(rows.row_with_hash(L""), std::nullopt);
    EXPECT_EQ(rows.row_with_hash(L"00"), std::nullopt);
}

} // namespace
} // namespace talvora::gui

// Signed files judged by tools we did not write: qpdf checks the structure, pdfsig the
// signatures, openssl the CMS signature over the byte ranges and the embedded token.

#include "../pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/pdf/signing/pdf_file_signer.hpp"

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

namespace talvora::pdf::signing {
namespace {

using talvora::testing::run_command;
using talvora::testing::shell_quote;

// Reads the whole file as binary bytes; a file that cannot be opened gives an empty string.
std::string contents_of(std::filesystem::path const& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The signer's certificate, a signing context built from the signer, and the chain ordered from
// the leaf to the root.
signing_identity test_signer() {
    auto const& pki = talvora::testing::hierarchy();
    return {pki.signer.cert,
            talvora::testing::signing_context(pki.signer),
            {pki.signer.cert, pki.intermediate.cert, pki.root.cert}};
}

// The reason string holds parentheses, so the signed file must escape them inside a PDF literal
// string; the first test checks this.
signature_texts texts() {
    return {"Bratislava", "Approved (final)", "signer@example.com"};
}

// A small file with a catalog, one page and an information dictionary.
std::string classic_file() {
    // Object 4 is the information dictionary, and the trailer names it through /Info.
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>")
        .object(4, "<</Producer(x)/Title(Kept title)>>");
    return file.xref_table({0, 1, 2, 3, 4}, "/Size 5/Root 1 0 R/Info 4 0 R").bytes();
}

// The three numbers that follow the leading 0 in /ByteRange [0 b1 b2 b3]: the first signed range
// is bytes 0 to b1, and the second starts at b2 and is b3 bytes long.
struct byte_ranges {
    std::uint64_t b1 = 0, b2 = 0, b3 = 0;
};

// The byte range of the last signature in the file.
byte_ranges last_byte_range(std::string const& bytes) {
    // Needs exactly one space after /ByteRange and single spaces between the numbers; a file
    // written any other way has no match, and all three fields stay zero.
    std::regex const pattern{R"(/ByteRange \[0 (\d+) (\d+) (\d+)\])"};
    byte_ranges ranges;
    // Each match overwrites the one before, so with several signatures the values come from the
    // one that appears last in the file.
    for (std::sregex_iterator it{bytes.begin(), bytes.end(), pattern}, end; it != end; ++it) {
        ranges = {std::stoull((*it)[1]), std::stoull((*it)[2]), std::stoull((*it)[3])};
    }
    return ranges;
}

// The timestamp token in the first signer's unsigned attributes and that signer's
// signature value, read with OpenSSL.
std::pair<std::string, std::string> token_and_signature_value(std::filesystem::path const& der) {
    std::string const bytes = contents_of(der);
    // d2i_CMS_ContentInfo moves this pointer forward as it parses, so it is a copy of the data
    // pointer, and the string is left alone.
    auto const* in = reinterpret_cast<unsigned char const*>(bytes.data());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> const message{
        d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(bytes.size())), CMS_ContentInfo_free};
    if (!message) {
        return {};
    }
    CMS_SignerInfo* const signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(message.get()), 0);
    ASN1_OCTET_STRING const* const value = CMS_SignerInfo_get0_signature(signer);
    // A lastpos of -1 makes the search begin at the first unsigned attribute.
    int const at = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
    if (at < 0) {
        return {};
    }
    // The token is a SEQUENCE, so its complete DER encoding is held in value.sequence; that
    // encoding is what openssl ts reads back as token.der.
    ASN1_TYPE const* const token = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(signer, at), 0);
    auto const text = [](ASN1_STRING const* s) {
        return std::string{reinterpret_cast<char const*>(ASN1_STRING_get0_data(s)),
                           static_cast<std::size_t>(ASN1_STRING_length(s))};
    };
    return {text(token->value.sequence), text(value)};
}

// The full names of the form's fields, sorted, as qpdf reads them.
std::string field_names(std::filesystem::path const& file) {
    return run_command("qpdf --json " + shell_quote(file.string()) +
                       " | python3 -c 'import json,sys; d=json.load(sys.stdin);"
                       " print(sorted(f[\"fullname\"] for f in d[\"acroform\"][\"fields\"]))'")
        .output;
}

// Each test gets a folder of its own. SetUp puts the root certificate there for openssl -CAfile to
// use.
class signed_file : public ::testing::Test {
protected:
    void SetUp() override {
        auto const& pki = talvora::testing::hierarchy();
        folder_.write("root.pem", talvora::testing::to_pem(pki.root.cert));
    }

    // Writes the bytes to in.pdf and signs that file in place. An empty URL means no timestamp is
    // requested, and SHA-1 is the default digest.
    std::filesystem::path sign(std::string const& bytes, std::wstring const& tsa_url = {},
                               signature_digest digest = signature_digest::sha1) {
        auto const file = folder_.write("in.pdf", bytes);
        pdf_file_signer const signer{test_signer(), tsa_url, std::nullopt, texts(), digest};
        signer.sign_file(file, file);
        return file;
    }

    // pdfsig's report: every signature valid, the last one covering the whole file.
    void expect_pdfsig_valid(std::filesystem::path const& file, int signatures) {
        // Merges stderr into the output, so that whatever pdfsig prints on either stream is
        // counted and shown when a check fails.
        auto const report = run_command("pdfsig " + shell_quote(file.string()) + " 2>&1").output;
        std::size_t valid = 0;
        // Counts every occurrence of the phrase, so the count has to equal the number of
        // signatures exactly. The whole-document phrase only needs to appear once, anywhere in the
        // report.
        for (auto at = report.find("Signature is Valid"); at != std::string::npos;
             at = report.find("Signature is Valid", at + 1)) {
            ++valid;
        }
        EXPECT_EQ(valid, static_cast<std::size_t>(signatures)) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    }

    void expect_qpdf_clean(std::filesystem::path const& file) {
        auto const check = run_command("qpdf --check " + shell_quote(file.string()) + " 2>&1");
        EXPECT_EQ(check.exit_code, 0) << check.output;
    }

    // The CMS signature of the last signature verified by openssl over the signed ranges.
    void expect_openssl_verifies(std::filesystem::path const& file) {
        std::string const bytes = contents_of(file);
        auto const r = last_byte_range(bytes);
        folder_.write("content.bin", bytes.substr(0, r.b1) + bytes.substr(r.b2, r.b3));
        // The gap holds '<' hex '>', so both delimiters are dropped: with b1 = 100 and b2 = 110,
        // the hex is the 8 bytes that start at offset 101.
        std::string hex = bytes.substr(r.b1 + 1, r.b2 - r.b1 - 2);
        std::string der;
        // Decodes two hex digits per byte; an odd last digit is ignored.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        folder_.write("signature.der", der);
        // -binary keeps the content exactly as written, with no line-ending changes. Only the root
        // is given as trusted, so the intermediate has to come from the certificates carried in
        // the CMS.
        auto const verify = run_command(
            "cd " + shell_quote(folder_.path().string()) +
            " && openssl cms -verify -binary -inform DER -in signature.der -content content.bin"
            " -CAfile root.pem -purpose any -out /dev/null 2>&1");
        EXPECT_EQ(verify.exit_code, 0) << verify.output;
    }

    talvora::testing::temp_folder folder_;
};

TEST_F(signed_file, is_judged_sound_by_qpdf_pdfsig_and_openssl) {
    std::string const original = classic_file();
    auto const file = sign(original);
    std::string const bytes = contents_of(file);

    // An incremental update: the original bytes remain, unchanged, at the start of the file.
    EXPECT_EQ(bytes.substr(0, original.size()), original);
    auto const r = last_byte_range(bytes);
    // The placeholder follows "/Contents" directly, with no space, so that b1 is the offset of its
    // '<'.
    EXPECT_EQ(bytes[r.b1 - 1], 's');
    EXPECT_EQ(bytes[r.b1], '<');
    EXPECT_EQ(bytes[r.b2 - 1], '>');
    // The second range runs to the end of the file, so every byte outside the placeholder is
    // signed.
    EXPECT_EQ(r.b2 + r.b3, bytes.size());
    EXPECT_EQ(r.b2 - r.b1, first_placeholder_without_timestamp);
    // 11 is the length of "startxref \n". The number after it must point at the update's own
    // "xref" keyword.
    auto const startxref = bytes.rfind("startxref \n");
    EXPECT_EQ(bytes.substr(std::stoull(bytes.substr(startxref + 11)), 4), "xref");
    // The information object follows the catalog's number at a distance: two subsections.
    EXPECT_NE(bytes.find("xref \n1 1 \n"), std::string::npos);
    // The reason's parentheses are written with backslash escapes.
    EXPECT_NE(bytes.find("/Reason (Approved \\(final\\))"), std::string::npos);
    EXPECT_NE(bytes.find("/Title(Kept title)"), std::string::npos);

    // openssl runs last among the checks, on the final bytes of the file.
    expect_qpdf_clean(file);
    expect_pdfsig_valid(file, 1);
    expect_openssl_verifies(file);
}

// The second signature uses SHA-256 on a file that is already signed. pdfsig must still find both
// signatures valid, and qpdf must count two form fields.
TEST_F(signed_file, signed_twice_keeps_the_first_signature_valid) {
    auto const file = sign(classic_file());
    pdf_file_signer const signer{
        test_signer(), {}, std::nullopt, texts(), signature_digest::sha256};
    signer.sign_file(file, file);

    expect_qpdf_clean(file);
    expect_pdfsig_valid(file, 2);
    expect_openssl_verifies(file);
    auto const fields = run_command("qpdf --json " + shell_quote(file.string()) +
                                    " | python3 -c 'import json,sys; d=json.load(sys.stdin);"
                                    " print(len(d[\"acroform\"][\"fields\"]))'");
    EXPECT_EQ(fields.output, "2\n");
}

// Signing three times gives three distinct names: the first is plain, and each later one gets the
// next free number.
TEST_F(signed_file, each_later_signature_gets_a_field_name_of_its_own) {
    auto const file = sign(classic_file());
    pdf_file_signer const signer{test_signer(), {}, std::nullopt, texts(), signature_digest::sha1};
    signer.sign_file(file, file);
    signer.sign_file(file, file);

    expect_qpdf_clean(file);
    expect_pdfsig_valid(file, 3);
    EXPECT_EQ(field_names(file), "['signature', 'signature 2', 'signature 3']\n");
}

// A field of another kind already named "signature" (in UTF-16) or "signature 2" is not
// taken over.
TEST_F(signed_file, a_field_name_in_use_is_never_given_again) {
    // Two text fields already use the names tried first, one of them written as a hex string. The
    // new field must therefore skip both names, compared by value and not by how they are written.
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[4 0 R 5 0 R 9 0 R]>>>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R 5 0 R]>>")
        .object(4, "<</Type/Annot/Subtype/Widget/FT/Tx/Rect[0 0 9 9]/P 3 0 R"
                   "/T<FEFF007300690067006E00610074007500720065>>>")
        .object(5, "<</Type/Annot/Subtype/Widget/FT/Tx/Rect[0 0 9 9]/P 3 0 R/T(signature 2)>>");
    // The trailer has no /Info, so the update has to add an information dictionary as well.
    auto const signed_path =
        sign(file.xref_table({0, 1, 2, 3, 4, 5}, "/Size 6/Root 1 0 R").bytes());

    expect_qpdf_clean(signed_path);
    expect_pdfsig_valid(signed_path, 1);
    EXPECT_EQ(field_names(signed_path), "['signature', 'signature 2', 'signature 3']\n");
    // The new field's name is written as a literal string, with a space after /T.
    EXPECT_NE(contents_of(signed_path).find("/T (signature 3)"), std::string::npos);
}

TEST_F(signed_file, a_timestamp_token_over_the_signature_value_verifies) {
    // A local timestamp authority that lives as long as this test; its URL is passed to the
    // signer.
    talvora::testing::test_tsa_server const authority;
    auto const file = sign(classic_file(), authority.url());

    expect_qpdf_clean(file);
    expect_pdfsig_valid(file, 1);
    // Also writes signature.der into the folder, and the token is read from that file below.
    expect_openssl_verifies(file);
    auto const bytes = contents_of(file);
    // A timestamped signature reserves a larger placeholder than the one checked in the first
    // test.
    EXPECT_EQ(last_byte_range(bytes).b2 - last_byte_range(bytes).b1,
              first_placeholder_with_timestamp);
    // The token, taken out of the signer's unsigned attributes, judged by openssl ts
    // against the signature value it stamps.
    auto const stamped = token_and_signature_value(folder_ / "signature.der");
    folder_.write("token.der", stamped.first);
    folder_.write("value.bin", stamped.second);
    // The intermediate is passed as an untrusted certificate, so that openssl can link the
    // authority's certificate to root.pem.
    folder_.write("chain.pem",
                  talvora::testing::to_pem(talvora::testing::hierarchy().intermediate.cert));
    auto const verify = run_command("cd " + shell_quote(folder_.path().string()) +
                                    " && openssl ts -verify -token_in -in token.der -data value.bin"
                                    " -CAfile root.pem -untrusted chain.pem 2>&1");
    EXPECT_EQ(verify.exit_code, 0) << verify.output;
}

// The authority is a loopback address on port 1, with no listener expected there. The signer must
// throw before it writes anything, both to the input and to any temporary file.
TEST_F(signed_file, an_unreachable_authority_leaves_the_file_untouched) {
    std::string const original = classic_file();
    auto const file = folder_.write("in.pdf", original);
    pdf_file_signer const signer{test_signer(), L"http://127.0.0.1:1/tsr", std::nullopt, texts()};
    EXPECT_ANY_THROW(signer.sign_file(file, file));
    EXPECT_EQ(contents_of(file), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator{folder_.path()},
                            std::filesystem::directory_iterator{}),
              2); // root.pem and in.pdf: no temporary file left
}

// How the update numbers its objects and groups them in the cross-reference table.
struct numbering_case {
    // Each case gives the trailer, an optional information object, and two fragments that the
    // signed bytes must contain.
    char const* name;
    char const* info_object; // "" for a file without an information dictionary
    char const* trailer;
    // Compared with find, so the fragment may occur anywhere in the file.
    char const* expected_table; // the start of the update's table
    char const* expected_size;
};

std::ostream& operator<<(std::ostream& out, numbering_case const& c) {
    return out << c.name;
}

// Combines the signed_file fixture with a parameter, so each case gets its own folder and the
// helper checks.
class update_numbering : public signed_file,
                         public ::testing::WithParamInterface<numbering_case> {};

TEST_P(update_numbering, follows_the_information_object) {
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 3 0 R>>");
    // An empty info_object means object 2 is never added.
    if (*GetParam().info_object != '\0') {
        file.object(2, GetParam().info_object);
    }
    file.object(3, "<</Type/Pages/Kids[4 0 R]/Count 1>>")
        .object(4, "<</Type/Page/Parent 3 0 R/MediaBox[0 0 200 200]>>");
    auto const signed_path = sign(file.xref_table({0, 1, 2, 3, 4}, GetParam().trailer).bytes());
    std::string const bytes = contents_of(signed_path);

    // Prints the whole file on failure, so the real table and trailer can be seen.
    EXPECT_NE(bytes.find(GetParam().expected_table), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(GetParam().expected_size), std::string::npos) << bytes;
    expect_qpdf_clean(signed_path);
    expect_pdfsig_valid(signed_path, 1);
}

// With /Size 5 and the information object at 2, both the catalog and the information object are
// rewritten as one subsection, "1 2", and two new objects raise /Size to 7. Without one, the
// information dictionary takes 5, the widget 6 and the signature 7, so /Size is 8.
INSTANTIATE_TEST_SUITE_P(
    cases, update_numbering,
    ::testing::Values(
        // The information object right after the catalog: one subsection for both.
        numbering_case{"info_after_catalog", "<</Author(A)>>", "/Size 5/Root 1 0 R/Info 2 0 R",
                       "xref \n1 2 \n", "/Size 7 \n"},
        // No information dictionary: a new one numbered /Size, then the widget and the
        // signature; /Size grows by three.
        numbering_case{"no_info", "", "/Size 5/Root 1 0 R", "xref \n1 1 \n", "/Size 8 \n/Prev"}),
    [](auto const& generated) { return std::string{generated.param.name}; });

// The form and the page's annotations are indirect objects of their own. The update has to extend
// them, keeping the existing widget 7, rather than add a second /AcroForm or /Annots.
TEST_F(signed_file, an_indirect_form_and_annotation_array_are_merged_not_repeated) {
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R/AcroForm 5 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots 8 0 R>>")
        .object(4, "<</Title(Kept title)>>")
        .object(5, "<</Fields 6 0 R/DA(/Helv 0 Tf 0 g)>>")
        .object(6, "[7 0 R]")
        .object(7, "<</Type/Annot/Subtype/Widget/FT/Tx/T(name)/Rect[0 0 10 10]/P 3 0 R>>")
        .object(8, "[7 0 R]");
    auto const signed_path =
        sign(file.xref_table({0, 1, 2, 3, 4, 5, 6, 7, 8}, "/Size 9/Root 1 0 R/Info 4 0 R").bytes());

    expect_qpdf_clean(signed_path);
    expect_pdfsig_valid(signed_path, 1);
    EXPECT_EQ(field_names(signed_path), "['name', 'signature']\n");
    auto const page = run_command("qpdf --show-object=3 " + shell_quote(signed_path.string()));
    // As qpdf shows object 3, the page's /Annots lists widget 7 and then exactly one new object.
    EXPECT_TRUE(std::regex_search(page.output, std::regex{R"(/Annots \[ 7 0 R \d+ 0 R \])"}))
        << page.output;
    std::string const bytes = contents_of(signed_path);
    // find and rfind differ only when the text occurs at least twice. So the form dictionary, with
    // its /DA, is written again in the update, and the information dictionary below is too.
    EXPECT_NE(bytes.find("/DA(/Helv 0 Tf 0 g)"), bytes.rfind("/DA(/Helv 0 Tf 0 g)"));
    EXPECT_NE(bytes.rfind("/Title(Kept title)"), bytes.find("/Title(Kept title)"));
}

// A text annotation that lives inside the page's /Annots array must stay there, written out in
// full, with the new widget's reference placed after it.
TEST_F(signed_file, a_direct_annotation_stays_on_the_page) {
    testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]"
                   "/Annots[<</Type/Annot/Subtype/Text/Rect[0 0 5 5]/Contents(note)>>]>>");
    auto const signed_path = sign(file.xref_table({0, 1, 2, 3}, "/Size 4/Root 1 0 R").bytes());

    expect_qpdf_clean(signed_path);
    expect_pdfsig_valid(signed_path, 1);
    auto const page = run_command("qpdf --show-object=3 " + shell_quote(signed_path.string()));
    EXPECT_NE(page.output.find("/Contents (note)"), std::string::npos) << page.output;
    // Checks that the closing >> of the direct annotation is followed by one reference and then
    // the end of the array.
    EXPECT_TRUE(std::regex_search(page.output, std::regex{R"(>> \d+ 0 R \])"})) << page.output;
}

// The file has the structure built by hybrid_file, and the update has to chain onto its sections
// so that all three tools still accept the result.
TEST_F(signed_file, a_hybrid_file_is_signed_by_a_table_that_continues_its_sections) {
    auto const signed_path = sign(
        testing::hybrid_file("<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                             "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>")
            .bytes());
    expect_qpdf_clean(signed_path);
    expect_pdfsig_valid(signed_path, 1);
    expect_openssl_verifies(signed_path);
}

TEST_F(signed_file, a_long_chain_takes_a_second_attempt_with_a_larger_placeholder) {
    signing_identity signer = test_signer();
    // A filler certificate makes the signature larger than 4095 bytes, not than 8191.
    std::vector<std::string> units(30, std::string(60, 'u'));
    signer.chain.push_back(
        talvora::testing::make_certificate({.common_name = "Filler", .organizational_units = units})
            .cert);
    auto const file = folder_.write("in.pdf", classic_file());
    pdf_file_signer const pdf_signer{signer, {}, std::nullopt, texts()};
    pdf_signer.sign_file(file, file);

    auto const r = last_byte_range(contents_of(file));
    // The second attempt doubles the first placeholder, and only one attempt ends up in the file.
    EXPECT_EQ(r.b2 - r.b1, 2 * first_placeholder_without_timestamp);
    expect_pdfsig_valid(file, 1);
    expect_openssl_verifies(file);
}

// Signing to a different path must leave the input byte for byte as it was. The output must start
// with those same bytes.
TEST_F(signed_file, into_another_file_leaves_the_input_as_it_was) {
    std::string const original = classic_file();
    auto const input = folder_.write("in.pdf", original);
    auto const output = folder_ / "out.pdf";
    pdf_file_signer const signer{test_signer(), {}, std::nullopt, texts()};
    signer.sign_file(input, output);

    EXPECT_EQ(contents_of(input), original);
    EXPECT_EQ(contents_of(output).substr(0, original.size()), original);
    expect_pdfsig_valid(output, 1);
}

TEST_F(signed_file, lines_ended_by_carriage_returns_are_signed) {
    // Every line the fixture writes ends with a carriage return alone.
    testing::pdf_fixture file{"\r"};
    file.object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    auto const signed_path = sign(file.xref_table({0, 1, 2, 3}, "/Size 4/Root 1 0 R").bytes());
    expect_qpdf_clean(signed_path);
    expect_pdfsig_valid(signed_path, 1);
}

// Files other programs wrote, each a different structure.
struct producer {
    // Used as the test name, so it may hold only letters, digits and underscores.
    char const* name;
    // Run after ps2pdf has made base.pdf; it must write out.pdf in the same folder.
    char const* command;
};

// No shared setup, unlike the scan corpus: each case builds its own folder and base.pdf.
class producer_files : public ::testing::TestWithParam<producer> {};

// Builds the file with the producer's command, signs it in place, and asks qpdf and pdfsig for
// their verdicts.
TEST_P(producer_files, are_signed_validly) {
    talvora::testing::temp_folder const folder;
    folder.write("two.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                           "72 720 moveto (first page) show showpage\n"
                           "72 720 moveto (second page) show showpage\n");
    auto const run = "cd " + shell_quote(folder.path().string()) +
                     " && ps2pdf two.ps base.pdf && " + GetParam().command + " 2>&1";
    ASSERT_EQ(run_command(run).exit_code, 0) << GetParam().command;
    auto const file = folder / "out.pdf";
    pdf_file_signer const signer{test_signer(), {}, std::nullopt, texts()};
    signer.sign_file(file, file);

    auto const check = run_command("qpdf --check " + shell_quote(file.string()) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.output;
    auto const report = run_command("pdfsig " + shell_quote(file.string()) + " 2>&1").output;
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
}

// A one-page file encrypted by qpdf. Signing must throw, and the file must be left byte for byte
// as it was.
TEST(encrypted_file, is_refused_and_left_as_it_was) {
    talvora::testing::temp_folder const folder;
    folder.write("one.ps", "%!PS\n72 720 moveto showpage\n");
    ASSERT_EQ(run_command("cd " + shell_quote(folder.path().string()) +
                          " && ps2pdf one.ps base.pdf && qpdf --encrypt user owner 256 -- "
                          "base.pdf out.pdf 2>&1")
                  .exit_code,
              0);
    auto const file = folder / "out.pdf";
    std::string const original = contents_of(file);
    pdf_file_signer const signer{test_signer(), {}, std::nullopt, texts()};
    EXPECT_ANY_THROW(signer.sign_file(file, file));
    EXPECT_EQ(contents_of(file), original);
}

// A smaller set of producers than the scan corpus uses: a plain Ghostscript file, object streams,
// linearization and mutool's compressed clean.
INSTANTIATE_TEST_SUITE_P(
    producers, producer_files,
    ::testing::Values(producer{"ghostscript", "cp base.pdf out.pdf"},
                      producer{"object_streams", "qpdf --object-streams=generate base.pdf out.pdf"},
                      producer{"linearized", "qpdf --linearize base.pdf out.pdf"},
                      producer{"mutool_clean", "mutool clean -gg -z base.pdf out.pdf"}),
    [](auto const& generated) { return std::string{generated.param.name}; });

} // namespace
} // namespace talvora::pdf::signing

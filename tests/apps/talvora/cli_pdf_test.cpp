// talvora pdf sign: a batch of PDF files signed in place, judged by pdfsig and qpdf, and
// files left as they were when signing fails or the tool is stopped while writing.

#include "apps/talvora/cli_fixture.hpp"
#include "pdf/pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/utils/utf.hpp"

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;

std::string small_pdf() {
    pdf::testing::pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    return file.xref_table({0, 1, 2, 3}, "/Size 4/Root 1 0 R").bytes();
}

std::string contents_of(std::filesystem::path const& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class cli_pdf : public cli_test {
protected:
    cli_pdf() : thumbprint_{import_signer()} {}

    std::vector<std::string> sign_arguments(std::vector<std::string> const& more) const {
        std::vector<std::string> arguments{
            "pdf", "sign", "--cert", thumbprint_, "--passphrase-env", "KEY_PASSPHRASE"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    std::string pdfsig(std::string const& name) const {
        return run_command("pdfsig " + shell_quote((work() / name).string()) + " 2>&1").output;
    }

    std::string thumbprint_;
};

TEST_F(cli_pdf, a_batch_goes_on_past_a_file_that_cannot_be_signed) {
    write("a.pdf", small_pdf());
    write("broken.pdf", "%PDF-1.4\nnothing else\n");
    write("b.pdf", small_pdf());
    auto const signed_ = run(sign_arguments({"--no-timestamp", "--reason", "Approved (final)",
                                             "a.pdf", "broken.pdf", "b.pdf"}),
                             with_passphrase);
    EXPECT_EQ(signed_.exit_code, 3) << signed_;
    EXPECT_EQ(signed_.out, "a.pdf: signed\nb.pdf: signed\n");
    EXPECT_THAT(signed_.err, HasSubstr("broken.pdf"));
    EXPECT_EQ(contents_of(work() / "broken.pdf"), "%PDF-1.4\nnothing else\n");
    for (auto const* name : {"a.pdf", "b.pdf"}) {
        auto const report = pdfsig(name);
        EXPECT_THAT(report, HasSubstr("Signature is Valid")) << report;
        EXPECT_THAT(report, HasSubstr("Total document signed")) << report;
        EXPECT_THAT(contents_of(work() / name), HasSubstr("/Reason (Approved \\(final\\))"));
    }
}

TEST_F(cli_pdf, signs_into_another_file_with_a_timestamp_and_sha256) {
    test_tsa_server server;
    write("a.pdf", small_pdf());
    auto const signed_ = run(sign_arguments({"--tsa", utils::wide_to_utf8(server.url()), "--digest",
                                             "sha256", "--output", "out.pdf", "a.pdf"}),
                             with_passphrase);
    ASSERT_EQ(signed_.exit_code, 0) << signed_;
    EXPECT_EQ(contents_of(work() / "a.pdf"), small_pdf());
    EXPECT_EQ(server.requests().size(), 1u);
    auto const report = pdfsig("out.pdf");
    EXPECT_THAT(report, HasSubstr("Signature is Valid")) << report;
    EXPECT_THAT(report, HasSubstr("SHA-256")) << report;
}

TEST_F(cli_pdf, a_refusing_authority_or_a_full_disk_leaves_the_file_as_it_was) {
    test_tsa_server server;
    server.set_default_answer(tsa_answer::reject);
    write("a.pdf", small_pdf());
    auto const refused =
        run(sign_arguments({"--tsa", utils::wide_to_utf8(server.url()), "a.pdf"}), with_passphrase);
    EXPECT_EQ(refused.exit_code, 3) << refused;
    EXPECT_EQ(contents_of(work() / "a.pdf"), small_pdf());

    // The file size limit stops the tool while it writes the signed copy.
    auto const stopped = wait(start(sign_arguments({"--no-timestamp", "a.pdf"}), with_passphrase,
                                    small_pdf().size() + 1000));
    EXPECT_NE(stopped.exit_code, 0) << stopped;
    EXPECT_EQ(contents_of(work() / "a.pdf"), small_pdf());
}

TEST_F(cli_pdf, contradicting_or_unknown_options_are_usage_errors) {
    write("a.pdf", small_pdf());
    EXPECT_EQ(run(sign_arguments({"--digest", "md5", "a.pdf"})).exit_code, 2);
    EXPECT_EQ(
        run(sign_arguments({"--tsa", "http://127.0.0.1:1/", "--no-timestamp", "a.pdf"})).exit_code,
        2);
    EXPECT_EQ(run(sign_arguments({"--output", "o.pdf", "a.pdf", "a.pdf"})).exit_code, 2);
    EXPECT_EQ(contents_of(work() / "a.pdf"), small_pdf());
}

} // namespace
} // namespace talvora::testing

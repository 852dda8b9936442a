// The built dormisk, started as a user starts it: -V and -h without a display, and on a
// virtual display "dormisk -s -c a.pdf b.pdf" (the passphrase typed into its prompt) and a
// second start handing its file and its -s to the first; outputs judged by qpdf and pdfsig.
#include "pdf/pdf_fixture.hpp"
#include "support/command.hpp"
#include "support/env_guard.hpp"
#include "support/started_programs.hpp"
#include "support/store_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/registry/settings.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>

namespace talvora::dormisk {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::run_command;
using testing::shell_quote;
using testing::window_titled;

std::string const dormisk_program = DORMISK_PROGRAM;

std::string pdfsig(std::filesystem::path const& file) {
    return run_command("pdfsig " + shell_quote(file.string()) + " 2>&1").output;
}

// Folders of the test's own for the program's settings, stores and runtime files; the
// signer's certificate pre-selected with its key behind a passphrase, and a local authority.
class dormisk_program_test : public testing::store_fixture {
protected:
    dormisk_program_test() {
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        auto const& signer = testing::hierarchy().signer;
        pki::private_keys::store(signer.cert.thumbprint(), *signer.key, "passphrase",
                                 {localisation::uncatalogued, L"store"});
        pki::import(pki::cert_store::open_system(L"My"), signer.cert);
        registry::dormisk_settings const settings;
        settings.set_preselected_cert_hash(signer.cert.thumbprint());
        settings.set_timestamping_enabled(true);
        settings.set_tsa_url(server_.url());
        settings.set_do_app_close_query(false);
    }
    pid_t start(std::vector<std::string> arguments) {
        return programs_.start(std::move(arguments));
    }

    // The exit status of `started` once it has ended by itself.
    std::optional<int> exit_status(pid_t started) {
        auto const status = programs_.ended(started);
        return status && WIFEXITED(*status) ? std::optional{WEXITSTATUS(*status)} : std::nullopt;
    }

    // Types the passphrase into the prompt a running program shows, as a user does; again
    // (replacing what the field holds) if the keys came before the prompt took them.
    void answer_passphrase_prompt() {
        ASSERT_TRUE(eventually([] { return window_titled(prompt_title); }));
        for (int attempt = 0; attempt < 3 && window_titled(prompt_title); ++attempt) {
            type_into_prompt();
            for (int wait = 0; wait < 100 && window_titled(prompt_title); ++wait) {
                std::this_thread::sleep_for(50ms);
            }
        }
        EXPECT_FALSE(window_titled(prompt_title));
    }

    static void type_into_prompt() {
        point_at(prompt_title);
        wxUIActionSimulator typing;
        typing.Char('a', wxMOD_CONTROL);
        typing.Text("passphrase");
        typing.Char(WXK_RETURN);
        wxYield();
    }

    // Moves the pointer onto the window titled `title`: without a window manager the
    // keyboard goes to the window under the pointer.
    static void point_at(std::string const& title) {
        auto const geometry = run_command(
            "xwininfo -name " + shell_quote(title) +
            " | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} "
            "/Width/ {w=$2} /Height/ {h=$2} END {printf \"%d %d\\n\", x + w / 2, y + h / 3}'");
        std::istringstream centre{geometry.output};
        int x = 0;
        int y = 0;
        ASSERT_TRUE(centre >> x >> y) << geometry.output;
        wxUIActionSimulator{}.MouseMove(x, y);
        std::this_thread::sleep_for(500ms);
    }

    static constexpr char const* prompt_title = "Private key passphrase";

    std::filesystem::path pdf(std::string const& name) {
        auto const path = folder_.path() / name;
        std::ofstream{path, std::ios::binary} << pdf::testing::one_page_file();
        return path;
    }

    void expect_signed_and_timestamped(std::filesystem::path const& file) {
        auto const check = run_command("qpdf --check " + shell_quote(file.string()) + " 2>&1");
        EXPECT_EQ(check.exit_code, 0) << check.output;
        auto const report = pdfsig(file);
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    }

    std::filesystem::path runtime_ = folder_.path() / "runtime";
    testing::env_guard runtime_variable_{"XDG_RUNTIME_DIR", runtime_.string()};
    testing::env_guard config_variable_{"XDG_CONFIG_HOME", (folder_.path() / "config").string()};
    testing::test_tsa_server server_;
    testing::started_programs programs_{dormisk_program};
};

TEST_F(dormisk_program_test, version_and_help_need_no_display_and_an_unknown_switch_fails) {
    auto const version = folder_.path() / "version.txt";
    EXPECT_EQ(run_command("env -u DISPLAY -u WAYLAND_DISPLAY " + shell_quote(dormisk_program) +
                          " -V " + shell_quote(version.string()))
                  .exit_code,
              0);
    EXPECT_EQ(
        run_command("printf '0.4.002\\r\\n' | cmp - " + shell_quote(version.string())).exit_code,
        0);
    auto const help = run_command("env -u DISPLAY -u WAYLAND_DISPLAY " +
                                  shell_quote(dormisk_program) + " --help 2>&1");
    EXPECT_EQ(help.exit_code, 0);
    for (auto const* line : {"-s, --auto-sign", "-c, --auto-close",
                             "Automatically close when all actions are done", "[input file...]"}) {
        EXPECT_NE(help.output.find(line), std::string::npos) << line << " is not in:\n"
                                                             << help.output;
    }
    EXPECT_NE(run_command(shell_quote(dormisk_program) + " --no-such-switch 2>&1").exit_code, 0);
}

TEST_F(dormisk_program_test, auto_sign_and_auto_close_sign_every_file_and_end) {
    auto const a = pdf("a.pdf");
    auto const b = pdf("b.pdf");
    pid_t const signing = start({"-s", "-c", a.string(), b.string()});
    answer_passphrase_prompt();
    EXPECT_EQ(exit_status(signing), 0);
    EXPECT_EQ(server_.requests().size(), 2u);
    expect_signed_and_timestamped(a);
    expect_signed_and_timestamped(b);
}

TEST_F(dormisk_program_test, a_second_start_hands_its_file_and_the_sign_request_over) {
    pid_t const first = start({});
    auto const socket = runtime_ / "Local_Talvora-dormisk.socket";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(socket); }));
    ASSERT_TRUE(eventually([] { return window_titled("Talvora PDF file signer"); }));
    auto const a = pdf("a.pdf");
    EXPECT_EQ(exit_status(start({"-s", a.string()})), 0);
    answer_passphrase_prompt();
    EXPECT_TRUE(eventually([&] {
        return pdfsig(a).find("Signature is Valid") != std::string::npos;
    })) << pdfsig(a);
    expect_signed_and_timestamped(a);
    // The first instance stays: the second start's -s does not close it.
    int status = 0;
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0);
}

// A file that cannot be signed gets one message box, titled with what went wrong, and stays
// byte for byte as it was; OK goes on, and -c then closes the program.
TEST_F(dormisk_program_test, a_file_that_cannot_be_signed_gets_one_message_and_stays) {
    auto const plain = pdf("plain.pdf");
    auto const encrypted = folder_.path() / "encrypted.pdf";
    ASSERT_EQ(run_command("qpdf --encrypt user owner 256 -- " + shell_quote(plain.string()) + " " +
                          shell_quote(encrypted.string()))
                  .exit_code,
              0);
    std::wstring unreachable;
    {
        testing::test_tsa_server gone;
        unreachable = gone.url(); // nothing listens there once it has stopped
    }
    struct case_ {
        std::filesystem::path file;
        std::wstring authority;
        std::string message_title;
    };
    case_ const cases[] = {
        {encrypted, server_.url(),
         "The PDF file is encrypted (/Encrypt); encrypted PDF files cannot be signed"},
        {plain, unreachable, "Error sending HTTP request"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message_title);
        registry::dormisk_settings{}.set_tsa_url(c.authority);
        std::string const before = testing::read_file(c.file);
        pid_t const signing = start({"-s", "-c", c.file.string()});
        answer_passphrase_prompt();
        ASSERT_TRUE(eventually([&] { return window_titled(c.message_title); }));
        EXPECT_EQ(testing::read_file(c.file), before);
        point_at(c.message_title);
        wxUIActionSimulator{}.Char(WXK_RETURN);
        EXPECT_EQ(exit_status(signing), 0);
        EXPECT_EQ(testing::read_file(c.file), before);
    }
    EXPECT_TRUE(server_.requests().empty());
}

} // namespace
} // namespace talvora::dormisk

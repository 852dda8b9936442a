/*
 * Runs the built talvora binary under controlled conditions and gives tests ways to inspect what
 * it did. Every run takes its environment from `variables`, which mixes fixed values pointing into
 * the fixture's temporary root, the test process's sanitizer settings and a test's own overrides.
 * `start` forks and execs the binary directly with its output sent to numbered files, and `wait`
 * reaps it and reads them; `run` is the two in that order. `run_on_terminal` and `run_answering`
 * instead build a shell line around script(1) or a Python pty, so `out` holds what the terminal
 * showed and `err` stays empty. `json_query` and `entry_names` let Python judge the JSON reports
 * and zip archives.
 */
#include "apps/talvora/cli_fixture.hpp"

#include "support/bounded_child.hpp"
#include "support/command.hpp"
#include "talvora/utils/utf.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvora::testing {
namespace {

// Variables of the test's own environment the tool may see: the sanitizers' settings.
constexpr char const* passed_through[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// getline keeps a last line that has no '\n', and an empty text gives no lines at all, so an
// archive without entries yields an empty vector.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// Streamed after a failing expectation, this shows the exit code and both captured streams.
std::ostream& operator<<(std::ostream& stream, cli_run const& run) {
    return stream << "exit " << run.exit_code << "\n--- stdout\n"
                  << run.out << "--- stderr\n"
                  << run.err;
}

// These folders must exist before any run, because variables() points TALVORA_STORE_DIR,
// XDG_CONFIG_HOME, HOME and XDG_DATA_HOME at them; root_ belongs to the fixture, so each test gets
// fresh ones.
cli_test::cli_test() {
    std::filesystem::create_directories(root_.path() / "stores");
    std::filesystem::create_directories(root_.path() / "config");
    std::filesystem::create_directories(root_.path() / "home");
}

// The path lies below the XDG_CONFIG_HOME that variables() sets, so the tool run with that
// environment reads this file.
std::filesystem::path cli_test::settings_file() const {
    return root_.path() / "config" / "halvenor" / "Talvora" / "settings";
}

// Each call replaces the whole file: the fixed section header, then one given line per line, so
// {"A = string:\"x\""} gives a two-line file.
void cli_test::write_settings(std::vector<std::string> const& lines) const {
    std::filesystem::create_directories(settings_file().parent_path());
    std::string text = "[Software\\halvenor\\Talvora\\Sorvane]\n";
    for (auto const& line : lines) {
        text += line + "\n";
    }
    std::ofstream out{settings_file(), std::ios::binary};
    out << text;
    ASSERT_TRUE(out.good());
}

// Builds the child's complete environment; both start() and the env -i shell lines use only this,
// so nothing else of the test's environment reaches the tool. Later steps override earlier ones:
// fixed values, then sanitizer settings, then `environment`, where {{"LC_ALL", "C"}} replaces
// en_US.UTF-8 and {{"HOME", left_out}} removes HOME.
std::map<std::string, std::string>
cli_test::variables(std::map<std::string, std::string> const& environment) const {
    std::map<std::string, std::string> named{
        {"PATH", "/usr/bin:/bin"},
        {"HOME", (root_.path() / "home").string()},
        {"TALVORA_STORE_DIR", (root_.path() / "stores").string()},
        {"XDG_CONFIG_HOME", (root_.path() / "config").string()},
        {"XDG_DATA_HOME", (root_.path() / "home").string()},
        {"XDG_RUNTIME_DIR", root_.path().string()},
        {"USER", "tester"},
        // A user of English: the tool shows its messages in the locale's language.
        {"LC_ALL", "en_US.UTF-8"},
        {"TZ", "UTC"},
        // No token of the machine's own joins the test's stores.
        {"TALVORA_PKCS11_MODULES", ""},
    };
    // Copied only when set in the test's environment, so an unset one stays absent instead of
    // becoming empty.
    for (auto const* name : passed_through) {
        if (char const* value = std::getenv(name)) {
            named[name] = value;
        }
    }
    for (auto const& [name, value] : environment) {
        if (value == left_out) {
            named.erase(name);
        } else {
            named[name] = value;
        }
    }
    return named;
}

// The tool's command is quoted once to make the single string script -c runs, and that string is
// quoted again as one argument of the outer shell line. script -q writes its typescript to
// /dev/null, and -e makes its exit code the tool's.
cli_run cli_test::run_on_terminal(std::vector<std::string> const& arguments) const {
    std::string command = shell_quote(TALVORA_CLI);
    for (auto const& argument : arguments) {
        command += " " + shell_quote(argument);
    }
    // env -i empties the shell's environment first, so the tool sees only the variables() values,
    // as start() gives it.
    std::string line = "cd " + shell_quote(work_.path().string()) + " && env -i";
    for (auto const& [name, value] : variables({})) {
        line += " " + shell_quote(name + "=" + value);
    }
    line += " script -qec " + shell_quote(command) + " /dev/null </dev/null";
    auto const result = run_command(line);
    return {result.exit_code, result.output, {}};
}

cli_run cli_test::run_answering(std::vector<std::string> const& arguments,
                                std::vector<std::string> const& answers) const {
    // Arguments before '--' are the command and those after it are answers. For each answer the
    // script reads until output has grown since the last answer and ends in ": ", then types the
    // answer and a line end; a read error counts as end of output, so a tool that exits early gets
    // its remaining answers without waiting. It then drains the terminal, prints everything shown
    // and exits with the child's status.
    std::string const script = R"(import os, pty, sys
arguments, answers = sys.argv[1:sys.argv.index('--')], sys.argv[sys.argv.index('--') + 1:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(arguments[0], arguments)
shown = b''
def more():
    global shown
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        chunk = b''
    shown += chunk
    return chunk
answered = 0
for answer in answers:
    while not (len(shown) > answered and shown.endswith(b': ')) and more():
        pass
    os.write(fd, answer.encode() + b'\n')
    answered = len(shown)
while more():
    pass
sys.stdout.buffer.write(shown)
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
)";
    std::string line = "cd " + shell_quote(work_.path().string()) + " && env -i";
    for (auto const& [name, value] : variables({})) {
        line += " " + shell_quote(name + "=" + value);
    }
    // The binary comes first after the script, so it becomes arguments[0], the program execv
    // starts.
    line += " /usr/bin/python3 -c " + shell_quote(script) + " " + shell_quote(TALVORA_CLI);
    for (auto const& argument : arguments) {
        line += " " + shell_quote(argument);
    }
    line += " --";
    for (auto const& answer : answers) {
        line += " " + shell_quote(answer);
    }
    auto const result = run_command(line + " </dev/null");
    return {result.exit_code, result.output, {}};
}

cli_run cli_test::run(std::vector<std::string> const& arguments,
                      std::map<std::string, std::string> const& environment) const {
    return wait(start(arguments, environment));
}

// argv and envp are built before fork because only async-signal-safe calls may run between fork
// and exec in the child. Their pointers lead into `texts` and `pairs`, which stay alive in this
// frame until execve.
cli_process cli_test::start(std::vector<std::string> const& arguments,
                            std::map<std::string, std::string> const& environment,
                            std::optional<std::uint64_t> file_size_limit) const {
    auto const named = variables(environment);
    std::vector<std::string> texts{TALVORA_CLI};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> pairs;
    for (auto const& [name, value] : named) {
        pairs.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& pair : pairs) {
        envp.push_back(pair.data());
    }
    envp.push_back(nullptr);

    // The counter gives each run its own stdout-N and stderr-N in root_, outside the work folder
    // the tool writes into; it is mutable because start is const.
    ++started_;
    cli_process process;
    process.out = root_.path() / ("stdout-" + std::to_string(started_));
    process.err = root_.path() / ("stderr-" + std::to_string(started_));
    std::string const work_folder = work_.path().string();
    // Only the soft limit comes from `file_size_limit`; the hard limit stays unlimited, and with
    // no limit given both are.
    rlimit const file_size{file_size_limit.value_or(RLIM_INFINITY), RLIM_INFINITY};
    process.pid = ::fork();
    if (process.pid < 0) {
        throw std::runtime_error{"fork failed"};
    }
    if (process.pid == 0) {
        // Only calls that are safe between fork and exec from here on.
        ::setsid();
        int const in = ::open("/dev/null", O_RDONLY);
        int const out = ::open(process.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const err = ::open(process.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any setup failure ends the child with 127 before exec, and so does a failed execve, so a
        // test then sees exit code 127 with empty captured output.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(work_folder.c_str()) != 0 ||
            ::setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return process;
}

cli_run cli_test::wait(cli_process const& process, std::chrono::seconds limit) const {
    auto const status = wait_bounded(process.pid, limit);
    cli_run result;
    // No status from wait_bounded means the run was killed after `limit` (-2); a run ended by a
    // signal gives -1.
    result.exit_code = !status ? -2 : WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    result.out = read_file(process.out);
    result.err = read_file(process.err);
    return result;
}

// The PKCS#12 password and the key passphrase go in through environment variables, never as
// arguments, and signer.p12 is removed afterwards, so it is gone from the work folder before the
// test's own steps.
std::string cli_test::import_signer(issued const& signer) {
    auto const p12 = make_pkcs12(signer, {&hierarchy().intermediate, &hierarchy().root},
                                 "p12 password", "Test signer");
    write("signer.p12", p12.as_chars());
    auto const imported =
        run({"cert", "import", "signer.p12", "--password-env", "P12_PASSWORD", "--passphrase-env",
             "KEY_PASSPHRASE"},
            {{"P12_PASSWORD", "p12 password"}, {"KEY_PASSPHRASE", key_passphrase}});
    std::filesystem::remove(work() / "signer.p12");
    EXPECT_EQ(imported.exit_code, 0) << imported;
    return utils::wide_to_utf8(signer.cert.thumbprint());
}

// Each call overwrites query.json in root_. The printed value is Python's repr, so lists come back
// as "['a', 'b']" and booleans as True or False; a Python error fails the expectation but still
// returns whatever was printed, minus one trailing line end.
std::string cli_test::json_query(std::string const& json, std::string const& expression) const {
    auto const file = root_.write("query.json", json);
    std::string const script = "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                               "print(" +
                               expression + ")";
    auto const result =
        run_command("python3 -c " + shell_quote(script) + " " + shell_quote(file.string()));
    EXPECT_EQ(result.exit_code, 0) << expression << "\n" << json;
    auto text = result.output;
    if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

// Python prints one entry name per line, and lines_of splits them back apart.
std::vector<std::string> cli_test::entry_names(std::filesystem::path const& archive) const {
    std::string const script =
        "import zipfile,sys\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)";
    auto const result =
        run_command("python3 -c " + shell_quote(script) + " " + shell_quote(archive.string()));
    EXPECT_EQ(result.exit_code, 0) << archive;
    return lines_of(result.output);
}

} // namespace talvora::testing

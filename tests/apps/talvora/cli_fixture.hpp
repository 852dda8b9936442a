#pragma once

#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

// Runs the built `talvora` binary as a script would: in a work folder of its own, with a
// fresh certificate store and settings folder, no proxies, no terminal (a new session, so
// nothing can prompt), standard input empty, standard output and error captured apart.
namespace talvora::testing {

struct cli_run {
    int exit_code = -1; // -1: ended by a signal; -2: still running after its limit, killed
    std::string out;
    std::string err;
};

// A run of talvora started in the background.
struct cli_process {
    pid_t pid = -1;
    std::filesystem::path out;
    std::filesystem::path err;
};

// What a failed expectation shows of a run.
std::ostream& operator<<(std::ostream& stream, cli_run const& run);

class cli_test : public ::testing::Test {
protected:
    cli_test();

    // A value in a run's `environment` that leaves the variable out altogether.
    static constexpr char const* left_out = "\x01left out";

    // The home folder the tool is run with.
    std::filesystem::path home() const { return root_.path() / "home"; }

    // Runs talvora with the arguments, in the work folder; `environment` adds variables.
    cli_run run(std::vector<std::string> const& arguments,
                std::map<std::string, std::string> const& environment = {}) const;

    // The same, started without waiting for it; `file_size_limit` is the limit in bytes on
    // the files it writes (ulimit -f).
    cli_process start(std::vector<std::string> const& arguments,
                      std::map<std::string, std::string> const& environment = {},
                      std::optional<std::uint64_t> file_size_limit = std::nullopt) const;
    // Waits for a started run. One still running after `limit` is killed: a hang fails the
    // test instead of stopping the whole run (the limit is a safety bound, not a measure).
    cli_run wait(cli_process const& process,
                 std::chrono::seconds limit = std::chrono::seconds{600}) const;

    // The same with standard output and error on a pseudo-terminal (through script(1)), as
    // a person at a terminal sees it; what the terminal showed comes back in `out`.
    cli_run run_on_terminal(std::vector<std::string> const& arguments) const;

    // The same on a pseudo-terminal of its own (made by Python's pty module) that types each
    // of `answers` and a line end once the tool's output ends in ": ", as a person answers
    // prompts. What the terminal showed comes back in `out`.
    cli_run run_answering(std::vector<std::string> const& arguments,
                          std::vector<std::string> const& answers) const;

    std::filesystem::path work() const { return work_.path(); }
    std::filesystem::path write(std::string const& name, std::string_view content) const {
        return work_.write(name, content);
    }
    std::filesystem::path settings_file() const;
    // Writes the signer program's settings, one "Name = type:value" line each.
    void write_settings(std::vector<std::string> const& lines) const;

    // Imports the test signer (PKCS#12 with its chain, so the test root becomes trusted)
    // through `talvora cert import`; returns its thumbprint. Its key is locked with
    // `key_passphrase`, given to the tool through KEY_PASSPHRASE.
    std::string import_signer(issued const& signer = hierarchy().signer);

    static constexpr char const* key_passphrase = "correct horse battery";
    std::map<std::string, std::string> const with_passphrase{{"KEY_PASSPHRASE", key_passphrase}};

    // Evaluates a Python expression over the JSON text `json` (bound to `d`); its printed
    // value, without the line end. Python's own reader judges the output.
    std::string json_query(std::string const& json, std::string const& expression) const;

    // The names of the entries of a zip archive, as Python's zipfile reads them.
    std::vector<std::string> entry_names(std::filesystem::path const& archive) const;

private:
    std::map<std::string, std::string>
    variables(std::map<std::string, std::string> const& environment) const;

    temp_folder root_;
    temp_folder work_;
    mutable int started_ = 0;
};

} // namespace talvora::testing

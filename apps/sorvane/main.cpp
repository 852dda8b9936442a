// sorvane: the signer and timestamper, a windowed program.

#include "application.hpp"
#include "command_line.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/instance/version_file.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/plugins/program_translators.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/secret_protection.hpp"
#include "version_file.hpp"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

namespace {

using talvora::sorvane::command_line;

// The command line, read before the toolkit opens the display: the usage goes to stderr, and
// -h and -V FILE need no display at all.
command_line read_command_line(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(talvora::text::utf8_to_wide_lenient(argv[i]));
    }
    return talvora::sorvane::parse_command_line(arguments);
}

int write_version(std::filesystem::path const& file) {
    try {
        talvora::gui::write_version_file(file, talvora::sorvane::program_version);
        return 0;
    } catch (talvora::detailed_runtime_error const& error) {
        std::fprintf(stderr, "sorvane: %s: %s\n",
                     talvora::text::wide_to_utf8_lenient(error.message()).c_str(),
                     talvora::text::wide_to_utf8_lenient(error.details()).c_str());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    talvora::localisation::set_catalogue_program(talvora::localisation::catalogue_program::sorvane);
    // Passphrases and unlocked keys pass through this process.
    talvora::utils::disable_core_dumps();
    talvora::plugins::program_translators const translators;
    auto line = read_command_line(argc, argv);
    if (line.result == command_line::outcome::help) {
        return 0;
    }
    if (line.result == command_line::outcome::parsed && line.version_file) {
        return write_version(*line.version_file);
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fputs("sorvane: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                   "is set)\n",
                   stderr);
        return 1;
    }
    wxApp::SetInstance(new talvora::sorvane::talvora_sorvane{std::move(line)});
    int const status = wxEntry(argc, argv); // wxWidgets owns and deletes the application
    if (status == -1) {
        return talvora::sorvane::talvora_sorvane::handed_over() ? 0 : 1;
    }
    return status;
}

/*
 * Names, writes and reads back the list that survives a crash. recovery_text renders paths as
 * lines ended by CR LF. take_recovered_paths reads them back, keeps only lines that still name
 * regular files, and then removes the file.
 */
#include "talvora/gui/instance/recovery_file.hpp"

#include "talvora/gui/instance/runtime_folder.hpp"
#include "talvora/gui/path_text.hpp"

#include <system_error>

#include <wx/convauto.h>
#include <wx/log.h>
#include <wx/textfile.h>

namespace talvora::gui {

std::filesystem::path recovery_file_path(std::string_view program_name) {
    return state_folder() / (std::string{program_name} + ".tvarcvr");
}

std::string recovery_text(std::vector<std::filesystem::path> const& paths) {
    std::string text;
    for (auto const& path : paths) {
        // On POSIX, native() is the path's own bytes, written without conversion.
        text += path.native();
        text += "\r\n";
    }
    return text;
}

std::vector<std::filesystem::path> take_recovered_paths(std::filesystem::path const& file) {
    std::error_code error;
    // The error_code overloads keep a missing or unreadable file from throwing; such a file gives
    // an empty list.
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    std::vector<std::filesystem::path> paths;
    {
        wxLogNull const quiet;
        wxTextFile text{path_text(file)};
        if (text.Open(wxConvAuto{})) {
            for (std::size_t line = 0; line < text.GetLineCount(); ++line) {
                auto path = path_from_text(text[line]);
                // Blank lines and files deleted since the crash are skipped; the error value is
                // reused and not looked at.
                if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
                    paths.push_back(std::move(path));
                }
            }
        }
    }
    // Removal also happens when the file could not be opened or named nothing usable, and its
    // failure is ignored.
    std::filesystem::remove(file, error);
    return paths;
}

} // namespace talvora::gui

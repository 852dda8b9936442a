#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::gui {

// The file that carries a program's list of files over a crash: PROGRAM.tvarcvr in the
// state folder ("sorvane" gives ~/.local/state/talvora/sorvane.tvarcvr).
std::filesystem::path recovery_file_path(std::string_view program_name);

// The file's content for `paths`: one path a line, each ended by CR LF, UTF-8 without a
// byte-order mark.
std::string recovery_text(std::vector<std::filesystem::path> const& paths);

// The lines of the recovery file that name an existing regular file, in order; the file is
// then deleted. Read with the toolkit's logging off, as UTF-16 or UTF-32 when it starts with
// such a byte-order mark, else as UTF-8. A missing file gives nothing.
std::vector<std::filesystem::path> take_recovered_paths(std::filesystem::path const& file);

} // namespace talvora::gui

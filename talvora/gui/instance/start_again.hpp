#pragma once

#include <filesystem>
#include <vector>

namespace talvora::gui {

// Starts this program's own file again, without waiting for it, with `files` as its
// arguments (each one argument, never read by a shell). True when the new process started.
bool start_again_with(std::vector<std::filesystem::path> const& files);

} // namespace talvora::gui

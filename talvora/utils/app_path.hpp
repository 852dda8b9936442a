#pragma once

#include <filesystem>

namespace talvora::utils {

// The full path of the running program; fails with "Error getting full application path".
std::filesystem::path program_file_path();

// The folder that holds the running program.
std::filesystem::path program_directory();

} // namespace talvora::utils

#pragma once

#include "talvora/error/exceptions.hpp"

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace talvora {

// The details of an error about a file or folder: its path, then what happened to it
// ("/home/ann/.config/halvenor/Talvora/settings: Is a directory").
std::wstring file_details(std::filesystem::path const& file, std::wstring_view what_happened);

// The same error, told about `file`: the file's path goes in front of its details, unless
// they begin with it already.
winapi_error about_file(winapi_error const& error, std::filesystem::path const& file,
                        std::source_location where = std::source_location::current());

} // namespace talvora

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvora::utils {

// Names the folder that adds plug-ins and catalogue files to those beside the program.
inline constexpr std::wstring_view talvora_dir_variable = L"TALVORA_DIR";

// The value of an environment variable; fails with "Error getting environment variable"
// when it is not set or its value is not UTF-8.
std::wstring environment_variable(std::wstring_view name);

// As above, but any failure gives the empty string.
std::wstring environment_variable_or_empty(std::wstring_view name) noexcept;

// The folder named by TALVORA_DIR, taken byte for byte; empty when it is not set.
std::filesystem::path talvora_dir();

// The user's home folder: $HOME, else the password database's entry, else "/".
std::filesystem::path home_folder();

// Replaces each %NAME% whose variable is set by its value; references to unset variables
// (and a lone %) stay as they are.
std::wstring expand_environment_strings(std::wstring_view text);

} // namespace talvora::utils

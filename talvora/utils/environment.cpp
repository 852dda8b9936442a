#include "talvora/utils/environment.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/utf.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace talvora::utils {
namespace {

constexpr localisation::catalogue_message error_missing{{.sorvane = 27},
                                                        L"Error getting environment variable"};
constexpr localisation::catalogue_message error_reading{{.sorvane = 28},
                                                        L"Error getting environment variable"};

// No variable has a name with "=" or a zero character in it; getenv would cut the name at
// the zero or find it at the start of another variable's "name=value".
char const* raw_value(std::wstring_view name) {
    if (name.find_first_of(std::wstring_view{L"=\0", 2}) != std::wstring_view::npos) {
        return nullptr;
    }
    return std::getenv(wide_to_utf8(name).c_str());
}

} // namespace

std::wstring environment_variable(std::wstring_view name) {
    char const* const value = raw_value(name);
    if (value == nullptr) {
        throw winapi_error{localisation::translate(error_missing), error_code::envvar_not_found};
    }
    try {
        return utf8_to_wide(value);
    } catch (winapi_error const& conversion) {
        throw winapi_error{localisation::translate(error_reading), conversion.code()};
    }
}

std::wstring environment_variable_or_empty(std::wstring_view name) noexcept {
    if (raw_value(name) == nullptr) {
        return {}; // without the cost of an exception: batches ask once per document
    }
    try {
        return environment_variable(name);
    } catch (...) {
        return {};
    }
}

std::filesystem::path talvora_dir() {
    char const* const value = raw_value(talvora_dir_variable);
    return value == nullptr ? std::filesystem::path{} : std::filesystem::path{value};
}

std::filesystem::path home_folder() {
    if (char const* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return home;
    }
    if (passwd const* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::wstring expand_environment_strings(std::wstring_view text) {
    std::wstring out;
    while (!text.empty()) {
        auto const open = text.find(L'%');
        auto const close = open == std::wstring_view::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) {
            out += text;
            break;
        }
        out += text.substr(0, open);
        std::wstring_view const name = text.substr(open + 1, close - open - 1);
        char const* const value = name.empty() ? nullptr : raw_value(name);
        if (value == nullptr) {
            // Not a reference: keep the first % and look for one starting at the second.
            out += L'%';
            text.remove_prefix(open + 1);
            continue;
        }
        out += text::utf8_to_wide_lenient(value);
        text.remove_prefix(close + 1);
    }
    return out;
}

} // namespace talvora::utils

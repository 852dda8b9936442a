/*
 * Maps certificate store names to folders under a root chosen from the environment, and creates
 * those folders private to the user. Callers turn a name into its canonical spelling with
 * canonical_name before asking folder for its path.
 */
#include "talvora/pki/store_folders.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/file_details.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/utils/environment.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace talvora::pki::store_folders {
namespace {

constexpr std::array<std::wstring_view, 5> store_names{L"My", L"ROOT", L"CA", L"Trust", L"CRL"};

// Only ASCII a-z are folded; other letters must match exactly, so "é" and "É" differ.
wchar_t fold(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c;
}

std::filesystem::path from_environment(char const* variable) {
    // Only absolute paths are accepted: an unset, empty or relative value such as "stores" gives
    // an empty path, and the caller falls back to the next choice.
    char const* const value = std::getenv(variable);
    return (value != nullptr && *value == '/') ? std::filesystem::path{value}
                                               : std::filesystem::path{};
}

} // namespace

std::filesystem::path root() {
    if (auto dir = from_environment("TALVORA_STORE_DIR"); !dir.empty()) {
        return dir;
    }
    auto data = from_environment("XDG_DATA_HOME");
    if (data.empty()) {
        data = utils::home_folder() / ".local" / "share";
    }
    return data / "talvora" / "stores";
}

std::optional<std::wstring> canonical_name(std::wstring_view name) {
    for (auto const known : store_names) {
        // std::ranges::equal also requires equal lengths, so "MyX" matches nothing.
        if (std::ranges::equal(known, name, {}, fold, fold)) {
            return std::wstring{known};
        }
    }
    return std::nullopt;
}

std::filesystem::path folder(std::wstring_view canonical) {
    return root() / utils::wide_to_utf8(canonical);
}

void ensure(std::filesystem::path const& store_folder,
            localisation::catalogue_message const& failure) {
    std::error_code error;
    // create_directories succeeds without error when the folder already exists.
    std::filesystem::create_directories(store_folder, error);
    if (!error) {
        // Runs on existing folders too, replacing their permissions with owner-only read, write
        // and search.
        std::filesystem::permissions(store_folder, std::filesystem::perms::owner_all, error);
    }
    if (error) {
        // The std::error_code's value is an errno number, converted here for the error.
        auto const code = error_code_from_errno(error.value());
        throw winapi_error{localisation::translate(failure),
                           file_details(store_folder, system_error_text(code)), code};
    }
}

} // namespace talvora::pki::store_folders

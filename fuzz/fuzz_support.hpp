#pragma once

// What the fuzz targets share: the rule that only our own errors may end a step, a failed
// expectation that stops the fuzzer with a message, a scratch folder for targets whose
// parsers read files, and wx assertions treated as faults.

#include "talvora/error/exceptions.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdlib.h>
#include <string>
#include <string_view>

#include <wx/debug.h>
#include <wx/string.h>

namespace talvora::fuzz {

// Runs `step`: true when it completed, false when it raised one of our errors. Any other
// exception escapes and stops the fuzzer, since hostile input must never cause one.
template <typename Step>
bool completes(Step&& step) {
    try {
        step();
        return true;
    } catch (talvora::exception const&) {
        return false;
    }
}

// Stops the fuzzer when an expectation about the result does not hold.
inline void require(bool holds, char const* expectation) {
    if (!holds) {
        std::fprintf(stderr, "expectation failed: %s\n", expectation);
        std::abort();
    }
}

// A private folder for the life of the fuzzing process, removed at its end. Each input
// starts from an empty folder (`clear`).
class scratch_folder {
public:
    scratch_folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talvora-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be created");
        path_ = pattern;
    }
    scratch_folder(scratch_folder const&) = delete;
    scratch_folder& operator=(scratch_folder const&) = delete;
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::filesystem::path const& path() const noexcept { return path_; }

    void clear() const {
        for (auto const& entry : std::filesystem::directory_iterator{path_}) {
            std::filesystem::remove_all(entry.path());
        }
    }

private:
    std::filesystem::path path_;
};

// The scratch folder of a target whose certificate stores and keys live in it (under
// `stores`), emptied for the next input.
inline scratch_folder const& store_scratch_folder(std::filesystem::path const& stores) {
    static scratch_folder const folder;
    static bool const moved =
        ::setenv("TALVORA_STORE_DIR",
                 (stores.empty() ? folder.path() : folder.path() / stores).c_str(), 1) == 0;
    require(moved, "the stores can be moved to a private folder");
    folder.clear();
    return folder;
}

inline void write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes) {
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<char const*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out.flush()), "the input can be written to a file");
}

inline std::string read_file(std::filesystem::path const& path) {
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

// A wx assertion means our code used the library in a way it does not allow; by default
// wx only prints it and goes on.
inline void stop_on_wx_assertions() {
    wxSetAssertHandler([](wxString const& file, int line, wxString const& function,
                          wxString const& condition, wxString const& message) {
        std::fprintf(stderr, "wx assertion failed: %s:%d %s: %s %s\n",
                     static_cast<char const*>(file.utf8_str()), line,
                     static_cast<char const*>(function.utf8_str()),
                     static_cast<char const*>(condition.utf8_str()),
                     static_cast<char const*>(message.utf8_str()));
        std::abort();
    });
}

} // namespace talvora::fuzz

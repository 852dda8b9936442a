#pragma once

#include <filesystem>
#include <string_view>

namespace talvora::testing {

// A fresh folder for one test, removed with everything in it at the end.
class temp_folder {
public:
    temp_folder();
    temp_folder(temp_folder const&) = delete;
    temp_folder& operator=(temp_folder const&) = delete;
    ~temp_folder();

    std::filesystem::path const& path() const noexcept { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `bytes` to the file `name` in this folder and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string read_file(std::filesystem::path const& path);

} // namespace talvora::testing

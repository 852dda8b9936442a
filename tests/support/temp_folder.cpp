/*
 * Creates a uniquely named folder under the system temporary directory, writes and reads whole
 * files in binary mode, and deletes the folder tree when the owner is destroyed.
 */
#include "support/temp_folder.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>

namespace talvora::testing {

temp_folder::temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvora-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so after success `pattern` holds the created
    // folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error{"cannot create a temporary folder"};
    }
    path_ = pattern;
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    // Owner permissions are added back first so that remove_all can enter folders a test made
    // unreadable; errors are swallowed so the destructor does not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path temp_folder::write(std::string_view name, std::string_view bytes) const {
    auto const file = path_ / name;
    std::ofstream out{file, std::ios::binary};
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error{"cannot write " + file.string()};
    }
    return file;
}

std::string read_file(std::filesystem::path const& path) {
    std::ifstream in{path, std::ios::binary};
    // A missing or unreadable file gives an empty string, not an error.
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

} // namespace talvora::testing

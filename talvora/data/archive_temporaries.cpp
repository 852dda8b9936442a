/*
 * Builds the hidden temporary path beside an archive: the folder, then "." + archive file name +
 * ".tvatmp".
 */
#include "talvora/data/archive_temporaries.hpp"

#include <string>

namespace talvora::data {

std::filesystem::path archive_temporary_path(std::filesystem::path const& archive) {
    std::string name{"."};
    name.append(archive.filename().native()).append(".tvatmp");
    return archive.parent_path() / name;
}

} // namespace talvora::data

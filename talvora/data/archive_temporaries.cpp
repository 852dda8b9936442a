#include "talvora/data/archive_temporaries.hpp"

#include <string>
#include <unistd.h>

namespace talvora::data {

std::filesystem::path archive_temporary_path(std::filesystem::path const& archive) {
    std::string name{"."};
    name.append(archive.filename().native()).append(".tvatmp");
    return archive.parent_path() / name;
}

void remove_abandoned_archive_temporary(std::filesystem::path const& archive) noexcept {
    try {
        ::unlink(archive_temporary_path(archive).c_str());
    } catch (...) {
        // Only the path could fail to be built (memory); the creation then reports it.
    }
}

} // namespace talvora::data

#include "talvora/data/archive_temporaries.hpp"

#include "talvora/detail/posix_handles.hpp"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace talvora::data {
namespace {

constexpr std::string_view marker = ".tvatmp-";
constexpr std::size_t random_part = 6;
// A temporary file younger than this may belong to a writer that has not yet taken its
// lock (it does so right after creating the file).
constexpr auto settling_time = std::chrono::minutes{1};

std::string temporary_prefix(std::filesystem::path const& archive) {
    return "." + archive.filename().string() + std::string{marker};
}

bool lock_for_writing(int fd) noexcept {
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole_file) == 0;
}

bool is_abandoned(std::filesystem::path const& candidate) noexcept {
    detail::unique_fd const fd{::open(candidate.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    auto const modified =
        std::chrono::system_clock::time_point{std::chrono::seconds{status.st_mtim.tv_sec}};
    return std::chrono::system_clock::now() - modified > settling_time &&
           lock_for_writing(fd.get());
}

} // namespace

std::filesystem::path archive_temporary_template(std::filesystem::path const& archive) {
    return archive.parent_path() / (temporary_prefix(archive) + std::string(random_part, 'X'));
}

void hold_archive_temporary(int fd) noexcept {
    lock_for_writing(fd);
}

void remove_stale_archive_temporaries(std::filesystem::path const& archive) noexcept {
    std::string const prefix = temporary_prefix(archive);
    auto const folder = archive.has_parent_path() ? archive.parent_path() : ".";
    std::error_code error;
    for (std::filesystem::directory_iterator it{folder, error}, end; !error && it != end;
         it.increment(error)) {
        std::string const name = it->path().filename().string();
        if (name.size() == prefix.size() + random_part && name.starts_with(prefix) &&
            is_abandoned(it->path())) {
            std::filesystem::remove(it->path(), error);
            error.clear();
        }
    }
}

} // namespace talvora::data

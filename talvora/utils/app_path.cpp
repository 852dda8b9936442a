/*
 * Finds the running program's path by reading the /proc/self/exe link, growing the buffer until
 * the whole target fits, and takes its folder from that path.
 */
#include "talvora/utils/app_path.hpp"

#include "talvora/error/raise.hpp"

#include <string>
#include <unistd.h>

namespace talvora::utils {
namespace {

constexpr localisation::catalogue_message error_getting_path{
    {.sorvane = 29}, L"Error getting full application path"};

} // namespace

std::filesystem::path program_file_path() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t const length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            raise_last_error(error_getting_path);
        }
        // readlink neither terminates the text nor reports truncation, so a length equal to the
        // buffer size may be a cut path: the buffer doubles (256, 512, ...) and the read repeats.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path program_directory() {
    return program_file_path().parent_path();
}

} // namespace talvora::utils

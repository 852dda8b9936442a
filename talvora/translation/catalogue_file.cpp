/*
 * Reads catalogue files and turns their text into pairs of English text and translation.
 * read_catalogue_file returns the raw bytes, or nothing on any failure, and add_catalogue_pairs
 * splits them into alternating tokens that it adds to a catalogue.
 */
#include "talvora/translation/catalogue_file.hpp"

#include "talvora/detail/posix_handles.hpp"
#include "talvora/text/utf.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::translation {
namespace {

constexpr std::string_view separators{"\r\n\"", 3};

} // namespace

void add_catalogue_pairs(std::string_view file_text, catalogue& into) {
    std::optional<std::wstring> source;
    // Each pass takes the bytes up to the next separator; neighbouring separators give empty
    // tokens, which are skipped, so "Open"\n"Öffnen" yields Open then Öffnen, one pair.
    for (std::size_t start = 0; start < file_text.size();) {
        std::size_t const end =
            std::min(file_text.find_first_of(separators, start), file_text.size());
        if (end > start) {
            auto token = text::utf8_to_wide_lenient(file_text.substr(start, end - start));
            if (source) {
                into.insert_or_assign(std::move(*source), std::move(token));
                source.reset();
            } else {
                source = std::move(token);
            }
        }
        start = end + 1;
    }
}

std::optional<std::string> read_catalogue_file(std::filesystem::path const& path) {
    // Non-blocking, so that a named pipe in the catalogue's place cannot stall us.
    detail::unique_fd const file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > max_catalogue_file_size) {
        return std::nullopt;
    }
    // The buffer is sized from fstat: a file that grew is read only up to that size, one that
    // shrank ends at the first zero-length read.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t const got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break; // the file shrank while we read it
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace talvora::translation

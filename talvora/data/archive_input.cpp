#include "talvora/data/archive_input.hpp"

#include "talvora/data/archive_reading.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/quiet_wx_log.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/utils/cancellation.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <wx/datetime.h>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message error_opening{{.sorvane = 100}, L"Error opening archive"};
constexpr localisation::catalogue_message error_reading{{.sorvane = 77},
                                                        L"Error reading from file"};
constexpr localisation::catalogue_message too_many_entries{
    localisation::uncatalogued, L"An archive may hold at most 65535 entries"};

std::unique_ptr<archive_reading> open_archive_file(std::filesystem::path const& path) {
    struct stat status {};
    auto fd = open_regular_file_if_exists(path, O_RDONLY, error_opening, status);
    // An empty file holds no archive.
    if (!fd || status.st_size == 0) {
        raise_errno(ENOENT, error_opening);
    }
    return std::make_unique<archive_reading>(std::move(fd), status.st_size);
}

// A name that holds a zero byte is cut there when it is written again, which would give
// another entry's name or none: such an entry is damage.
bool holds_a_name(wxZipEntry const& entry) {
    auto const name = entry.GetInternalName();
    return !name.empty() && name.Find(wxUniChar{0}) == wxNOT_FOUND;
}

// Zip times are DOS fields, which can say dates such as day 0 of month 0, 1980 that no DOS
// time holds; read as they are, they could not be written back. Such a time is taken as
// the nearest one the fields can hold, so an update keeps what was read.
void settle_dos_time(wxZipEntry& entry) {
    static wxDateTime const earliest{1, wxDateTime::Jan, 1980, 0, 0, 0};
    static wxDateTime const latest{31, wxDateTime::Dec, 2107, 23, 59, 58};
    auto const time = entry.GetDateTime();
    if (!time.IsValid() || time < earliest) {
        entry.SetDateTime(earliest);
    } else if (time > latest) {
        entry.SetDateTime(latest);
    }
}

[[noreturn]] void refuse_oversized_entry() {
    throw winapi_error{localisation::translate(error_reading), error_code::invalid_data};
}

} // namespace

void raise_read_failure(archive_reading const& reading,
                        localisation::catalogue_message const& message) {
    if (reading.file_stream.cancelled()) {
        utils::throw_if_cancelled();
    }
    if (int const failure = reading.file_stream.failure(); failure != 0) {
        raise_errno(failure, message);
    }
    throw winapi_error{localisation::translate(message), error_code::invalid_data};
}

wxMBConv& archive_name_conversion() {
    return wxConvWhateverWorks;
}

archive_reading::archive_reading(detail::unique_fd fd, std::int64_t length)
    : file{std::move(fd)}, file_stream{file.get(), length}, zip{file_stream,
                                                                archive_name_conversion()} {}

archive_input::archive_input(std::filesystem::path const& path)
    : reading_{open_archive_file(path)} {}

archive_input::~archive_input() = default;

bool next_stored_entry(archive_reading& reading, localisation::catalogue_message const& message) {
    reading.current.reset(reading.zip.GetNextEntry());
    if (!reading.current) {
        if (reading.zip.GetLastError() == wxSTREAM_EOF) {
            return false;
        }
        raise_read_failure(reading, message);
    }
    if (++reading.entries_seen > max_archive_entries) {
        refuse_too_many_entries(message);
    }
    if (!holds_a_name(*reading.current)) {
        throw winapi_error{localisation::translate(message), error_code::invalid_data};
    }
    settle_dos_time(*reading.current);
    return true;
}

void refuse_too_many_entries(localisation::catalogue_message const& message) {
    throw winapi_error{localisation::translate(message), localisation::translate(too_many_entries),
                       error_code::invalid_data};
}

bool archive_input::next_entry() {
    quiet_wx_log const quiet;
    if (!next_stored_entry(*reading_, error_opening)) {
        return false;
    }
    reading_->entry_bytes_read = 0;
    reading_->entry.name = reading_->current->GetInternalName().ToStdWstring();
    reading_->entry.time =
        std::chrono::sys_seconds{std::chrono::seconds{reading_->current->GetDateTime().GetTicks()}};
    return true;
}

archive_entry const& archive_input::entry() const noexcept {
    return reading_->entry;
}

std::size_t archive_input::read(std::span<std::uint8_t> buffer) {
    quiet_wx_log const quiet;
    auto& zip = reading_->zip;
    if (buffer.empty() || !reading_->current || zip.Eof()) {
        return 0;
    }
    // The sizes the archive states are checked first, so that an entry that claims too
    // much is refused before anything is inflated; what the data really inflates to is
    // counted as it comes.
    if (reading_->current->GetSize() > static_cast<wxFileOffset>(max_entry_size)) {
        refuse_oversized_entry();
    }
    zip.Read(buffer.data(), buffer.size());
    auto const state = zip.GetLastError();
    if (state != wxSTREAM_NO_ERROR && state != wxSTREAM_EOF) {
        raise_read_failure(*reading_, error_reading);
    }
    reading_->entry_bytes_read += zip.LastRead();
    if (reading_->entry_bytes_read > max_entry_size) {
        refuse_oversized_entry();
    }
    return zip.LastRead();
}

octet_buffer archive_input::read_all(std::size_t limit) {
    octet_buffer content;
    std::uint8_t chunk[8192];
    while (std::size_t const got = read(chunk)) {
        if (content.size() + got > limit) {
            refuse_oversized_entry();
        }
        content.append(std::span<std::uint8_t const>{chunk, got});
    }
    return content;
}

} // namespace talvora::data

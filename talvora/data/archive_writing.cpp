#include "talvora/data/archive_writing.hpp"

#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_temporaries.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"

#include <memory>
#include <optional>

#include <wx/log.h>

namespace talvora::data {
namespace {

// The temporary file's name, freed of what a killed writer left; the lock is held.
std::filesystem::path fresh_temporary(std::filesystem::path const& path) {
    remove_abandoned_archive_temporary(path);
    return archive_temporary_path(path);
}

} // namespace

archive_writing::archive_writing(std::filesystem::path const& path,
                                 std::function<void()> const& before_waiting)
    : lock{path, error_creating_entry, before_waiting}, replacement{path, error_creating_entry,
                                                                    std::nullopt,
                                                                    fresh_temporary(path)},
      file_stream{replacement.handle()->get()}, zip{file_stream, -1, wxConvUTF8} {}

archive_writing::~archive_writing() {
    if (!committed) {
        file_stream.discard();
    }
}

void archive_writing::make_room() const {
    if (entries >= max_archive_entries) {
        refuse_too_many_entries(error_creating_entry);
    }
}

void archive_writing::start_entry(wxString const& name, wxDateTime const& time) {
    make_room();
    auto entry = std::make_unique<wxZipEntry>(name, time);
    entry->SetMethod(wxZIP_METHOD_DEFLATE);
    // The writer takes the entry over, also when it fails. Starting an entry finishes the
    // one before, whose last bytes may meet a full disk.
    bool const started = zip.PutNextEntry(entry.release());
    if (file_stream.failure() != 0) {
        raise_write_failure(error_writing);
    }
    if (!started) {
        throw winapi_error{localisation::translate(error_creating_entry), error_code::open_failed};
    }
    ++entries;
    entry_open = true;
}

void archive_writing::close_entry() {
    entry_open = false;
    if (!zip.CloseEntry() || file_stream.failure() != 0) {
        raise_write_failure(error_writing);
    }
}

void archive_writing::write(std::span<std::uint8_t const> bytes) {
    zip.Write(bytes.data(), bytes.size());
    if (zip.LastWrite() != bytes.size() || !zip.IsOk() || file_stream.failure() != 0) {
        raise_write_failure(error_writing);
    }
}

void archive_writing::finish() {
    {
        wxLogNull const quiet;
        if (!zip.Close() || !file_stream.flush_buffer()) {
            raise_write_failure(error_writing);
        }
    }
    replacement.prepare_commit();
}

void archive_writing::raise_write_failure(localisation::catalogue_message const& message) const {
    if (int const failure = file_stream.failure(); failure != 0) {
        raise_errno(failure, message);
    }
    throw winapi_error{localisation::translate(message), error_code::write_fault};
}

} // namespace talvora::data

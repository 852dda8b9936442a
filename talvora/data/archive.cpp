#include "talvora/data/archive.hpp"

#include "talvora/data/archive_fd_streams.hpp"
#include "talvora/data/archive_lock.hpp"
#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_temporaries.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"

#include <vector>

#include <wx/log.h>
#include <wx/zipstrm.h>

namespace talvora::data {

namespace {

constexpr catalogue_message error_writing{98, L"Error writing to file"};
constexpr catalogue_message error_creating_entry{102, L"Error creating archived file"};

} // namespace

// The new archive being written: the lock on the current one (held until the new one is
// in place), the temporary file and the zip writer on it. Members go in reverse order, so
// the writer is gone before its file is removed or the lock released.
struct archive_writing {
    explicit archive_writing(std::filesystem::path const& path)
        : lock{path, error_creating_entry}, replacement{path, error_creating_entry, std::nullopt,
                                                        archive_temporary_template(path)},
          file_stream{replacement.handle()->get()}, zip{file_stream, -1, wxConvUTF8} {
        hold_archive_temporary(replacement.handle()->get());
    }

    // A write failed: the system's error when the file could not be written, else a write
    // fault.
    [[noreturn]] void raise_write_failure(catalogue_message const& message) const {
        if (int const failure = file_stream.failure(); failure != 0) {
            raise_errno(failure, message);
        }
        throw winapi_error{translate(message), error_code::write_fault};
    }

    void start_entry(wxString const& name, wxDateTime const& time) {
        auto entry = std::make_unique<wxZipEntry>(name, time);
        entry->SetMethod(wxZIP_METHOD_DEFLATE);
        // The writer takes the entry over, also when it fails. Starting an entry finishes
        // the one before, whose last bytes may meet a full disk.
        bool const started = zip.PutNextEntry(entry.release());
        if (file_stream.failure() != 0) {
            raise_write_failure(error_writing);
        }
        if (!started) {
            throw winapi_error{translate(error_creating_entry), error_code::open_failed};
        }
        ++entries;
    }

    void write(std::span<std::uint8_t const> bytes) {
        zip.Write(bytes.data(), bytes.size());
        if (zip.LastWrite() != bytes.size() || !zip.IsOk() || file_stream.failure() != 0) {
            raise_write_failure(error_writing);
        }
    }

    archive_lock lock;
    replacement_file replacement;
    fd_output_stream file_stream;
    wxZipOutputStream zip;
    std::size_t entries = 0;
};

namespace {

// The copy of an existing archive could not read it to its end: the update is refused.
[[noreturn]] void refuse_update(archive_reading const& reading) {
    if (int const failure = reading.file_stream.failure(); failure != 0) {
        raise_errno(failure, error_creating_entry);
    }
    throw winapi_error{translate(error_creating_entry), error_code::invalid_data};
}

void copy_entry_bytes(archive_reading& from, archive_writing& to,
                      std::vector<std::uint8_t>& buffer) {
    while (!from.zip.Eof()) {
        from.zip.Read(buffer.data(), buffer.size());
        auto const state = from.zip.GetLastError();
        if (state != wxSTREAM_NO_ERROR && state != wxSTREAM_EOF) {
            refuse_update(from);
        }
        to.write({buffer.data(), from.zip.LastRead()});
    }
}

// Copies every entry of the current archive, in order, with its name and time.
void copy_entries(archive_reading& from, archive_writing& to) {
    std::vector<std::uint8_t> buffer(max_read_chunk);
    for (;;) {
        std::unique_ptr<wxZipEntry> const entry{from.zip.GetNextEntry()};
        if (!entry) {
            if (from.zip.GetLastError() != wxSTREAM_EOF) {
                refuse_update(from);
            }
            return;
        }
        to.start_entry(entry->GetInternalName(), entry->GetDateTime());
        copy_entry_bytes(from, to, buffer);
    }
}

} // namespace

void archive_entry_output::write(std::span<std::uint8_t const> bytes) {
    if (writing_->entries != entry_number_) {
        throw winapi_error{translate(error_writing), error_code::invalid_handle};
    }
    wxLogNull const quiet;
    writing_->write(bytes);
}

archive::archive(std::filesystem::path path, bool update)
    : path_{std::move(path)}, update_{update} {}

archive::~archive() {
    if (writing_) {
        // Abandoned: the writer's remaining output goes nowhere and the temporary file is
        // removed; the archive keeps its content.
        writing_->file_stream.discard();
    }
}

void archive::open_output() {
    wxLogNull const quiet;
    auto writing = std::make_unique<archive_writing>(path_);
    remove_stale_archive_temporaries(path_);
    if (update_ && writing->lock.holds_archive()) {
        archive_reading existing{detail::unique_fd{::dup(writing->lock.fd())}};
        if (!existing.file) {
            raise_last_error(error_creating_entry);
        }
        copy_entries(existing, *writing);
    }
    writing_ = std::move(writing);
}

archive_entry_output archive::create_entry(std::wstring const& name) {
    if (!writing_) {
        open_output();
    }
    wxLogNull const quiet;
    writing_->start_entry(wxString{name}, wxDateTime::Now());
    return archive_entry_output{*writing_, writing_->entries};
}

archive_entry_output archive::create_entry_like(archive_entry const& entry) {
    return create_entry(entry.name);
}

std::shared_ptr<archive_input> archive::open_input() const {
    return std::make_shared<archive_input>(path_);
}

void archive::commit() {
    if (!writing_) {
        return;
    }
    {
        wxLogNull const quiet;
        if (!writing_->zip.Close() || !writing_->file_stream.flush_buffer()) {
            writing_->raise_write_failure(error_writing);
        }
    }
    writing_->replacement.commit();
    writing_.reset();
}

} // namespace talvora::data

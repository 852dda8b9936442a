#include "talvora/data/archive.hpp"

#include "talvora/data/archive_commit_group.hpp"
#include "talvora/data/archive_fd_streams.hpp"
#include "talvora/data/archive_reading.hpp"
#include "talvora/data/archive_writing.hpp"
#include "talvora/data/file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/utils/utf.hpp"

#include <sys/stat.h>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/zipstrm.h>

namespace talvora::data {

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

// Entry names are stored as UTF-8: a name that has none (it holds no Unicode text) or that
// is empty cannot be an entry's.
std::string utf8_entry_name(std::wstring const& name) {
    try {
        if (!name.empty()) {
            return utils::wide_to_utf8(name);
        }
    } catch (winapi_error const&) {
    }
    throw winapi_error{translate(error_creating_entry), error_code::invalid_name};
}

// Whether the current archive has anything to keep: there may be none, and an empty file
// holds no archive.
bool holds_entries(int fd) {
    struct stat status {};
    return fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size > 0;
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
    auto const writing = writing_.lock();
    if (!writing || writing->entries != entry_number_) {
        throw winapi_error{translate(error_writing), error_code::invalid_handle};
    }
    wxLogNull const quiet;
    writing->write(bytes);
}

archive::archive(std::filesystem::path path, bool update)
    : path_{std::move(path)}, update_{update} {}

archive::archive(std::filesystem::path path, bool update, archive_commit_group& group)
    : path_{std::move(path)}, update_{update}, group_{&group} {}

archive::~archive() = default;

void archive::open_output() {
    if (group_ != nullptr && group_->holds(path_)) {
        group_->commit(); // the update must start from the version still waiting there
    }
    wxLogNull const quiet;
    auto writing = std::make_shared<archive_writing>(path_);
    if (update_ && holds_entries(writing->lock.fd())) {
        archive_reading existing{detail::unique_fd{::dup(writing->lock.fd())}};
        if (!existing.file) {
            raise_last_error(error_creating_entry);
        }
        copy_entries(existing, *writing);
    }
    writing_ = std::move(writing);
}

archive_entry_output archive::create_entry(std::wstring const& name) {
    wxString const entry_name = wxString::FromUTF8(utf8_entry_name(name));
    if (!writing_) {
        open_output();
    }
    wxLogNull const quiet;
    writing_->start_entry(entry_name, wxDateTime::Now());
    return archive_entry_output{writing_, writing_->entries};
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
    writing_->finish();
    if (group_ != nullptr) {
        group_->add(path_, std::exchange(writing_, {}));
        return;
    }
    writing_->replacement.commit();
    writing_->committed = true;
    writing_.reset();
}

} // namespace talvora::data

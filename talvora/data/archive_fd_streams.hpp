#pragma once

// Streams over file descriptors that the archive code owns: the archive writer's output and
// a wxWidgets input for the zip reader. Internal to the archive sources: the public archive
// headers carry no wx types.

#include "talvora/data/recycled_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <wx/stream.h>

namespace talvora::data {

// A buffered, forward-only output over a descriptor owned elsewhere. A failed write is not
// thrown: the failure is recorded (errno), later output is dropped, and the archive code
// asks `failure` after each step and raises its own error. The file is abandoned then
// anyway.
class fd_output {
public:
    explicit fd_output(int fd);
    fd_output(fd_output const&) = delete;
    fd_output& operator=(fd_output const&) = delete;

    void write(std::span<std::uint8_t const> bytes) noexcept;
    // How many bytes were written so far, buffered ones included.
    std::uint64_t position() const noexcept { return position_; }
    // Writes out what is buffered; false when this or an earlier write failed.
    bool flush_buffer() noexcept;
    // From now on every write is dropped: the output is being abandoned.
    void discard() noexcept { discarded_ = true; }
    // Writes out what is buffered and gives the buffer back for reuse; every later write
    // is dropped. False when this or an earlier write failed.
    bool close() noexcept;
    // The errno of the first failed write, 0 when none failed.
    int failure() const noexcept { return failure_; }

private:
    bool write_through(std::uint8_t const* bytes, std::size_t size) noexcept;

    int fd_;
    recycled_buffer buffer_;
    std::size_t used_ = 0;
    std::uint64_t position_ = 0;
    int failure_ = 0;
    bool discarded_ = false;
};

// A buffer whose bytes are not cleared when it is made (an archive opened for one small
// entry would spend more on clearing than on the entry): every byte is written before it
// is read.
class uncleared_buffer {
public:
    explicit uncleared_buffer(std::size_t size)
        : bytes_{std::make_unique_for_overwrite<char[]>(size)}, size_{size} {}

    char* data() const noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// A seekable input over a descriptor owned elsewhere, read through a buffer (the zip reader
// asks for a few bytes at a time while it walks the central directory; a file that fits
// the buffer is read whole the first time, since the walk ends up reading all of it). It reads with
// pread, so the descriptor's own offset is never used. The file's length is taken once:
// archives are replaced by renaming, never changed in place, and the zip reader asks for
// the length at every seek. A failed read is recorded (errno)
// and reported as a read error. So is a cancelled token (utils::current_cancel_token): the
// zip code's copy loops have no other way out, so this is where long reads notice a cancel.
class fd_input_stream final : public wxInputStream {
public:
    // `length` is the file's, as the caller's fstat found it.
    fd_input_stream(int fd, std::int64_t length);
    fd_input_stream(fd_input_stream const&) = delete;
    fd_input_stream& operator=(fd_input_stream const&) = delete;

    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override { return length_; }
    // The whole file, once a read has brought it into the buffer (a file that fits is
    // read whole at the first read, so walking it costs one read); empty otherwise.
    std::span<std::uint8_t const> whole_file() const noexcept;
    int failure() const noexcept { return failure_; }
    bool cancelled() const noexcept { return cancelled_; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override { return position_; }

private:
    // Reads at `position_` into `buffer`; 0 at the end of the file or on failure.
    std::size_t read_at(char* buffer, std::size_t size);

    int fd_;
    wxFileOffset length_;
    uncleared_buffer buffer_;
    wxFileOffset buffer_start_ = 0; // file offset of buffer_[0]
    std::size_t buffered_ = 0;
    wxFileOffset position_ = 0;
    int failure_ = 0;
    bool cancelled_ = false;
};

} // namespace talvora::data

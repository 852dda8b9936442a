/*
 * fd_output gathers small writes in a 64 KiB buffer and sends large ones straight to write(),
 * while fd_input_stream answers wxWidgets reads from a 64 KiB buffer that pread fills at the
 * stream's own position. Neither throws: each records errno, output drops everything after a
 * failure or discard, and input returns 0 with the stream's error set.
 */
#include "talvora/data/archive_fd_streams.hpp"

#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace talvora::data {
namespace {

constexpr std::size_t output_buffer_size = 65536;
constexpr std::size_t input_buffer_size = 65536;

} // namespace

fd_output::fd_output(int fd) : fd_{fd} {
    buffer_.reserve(output_buffer_size);
}

void fd_output::write(std::span<std::uint8_t const> bytes) noexcept {
    // Counted before any early return, so position_ also grows for bytes that are dropped.
    position_ += bytes.size();
    if (bytes.empty() || failure_ != 0 || discarded_) {
        return;
    }
    // When the new bytes would overflow the buffer, the buffered ones go out first so that order
    // is kept; if that flush fails, these bytes are dropped.
    if (used_ + bytes.size() > output_buffer_size && !flush_buffer()) {
        return;
    }
    // After any flush used_ is 0, so a chunk smaller than the buffer always fits; a 70000-byte
    // chunk bypasses the copy, while a 100-byte one is copied in at used_.
    if (bytes.size() >= output_buffer_size) {
        write_through(bytes.data(), bytes.size());
    } else {
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
}

bool fd_output::flush_buffer() noexcept {
    if (failure_ == 0 && !discarded_ && used_ > 0) {
        write_through(buffer_.data(), used_);
    }
    // Reset even when nothing was written, so bytes buffered after a failure or a discard are
    // thrown away.
    used_ = 0;
    return failure_ == 0;
}

bool fd_output::close() noexcept {
    bool const written = flush_buffer();
    // Set only after the flush, because flush_buffer writes nothing once discarded_ is true.
    discarded_ = true;
    buffer_.give_back();
    return written;
}

bool fd_output::write_through(std::uint8_t const* bytes, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t const written = ::write(fd_, bytes, size);
        if (written < 0) {
            // An interrupted call is retried, and a partial write moves the pointer on and loops
            // until every byte is out.
            if (errno == EINTR) {
                continue;
            }
            failure_ = errno;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

fd_input_stream::fd_input_stream(int fd, std::int64_t length)
    : fd_{fd}, length_{static_cast<wxFileOffset>(length)}, buffer_(input_buffer_size) {}

size_t fd_input_stream::OnSysRead(void* buffer, size_t size) {
    // Checked on every read, so a cancel stops the zip reader at its next read and surfaces as a
    // read error.
    if (utils::current_cancel_token().cancelled()) {
        cancelled_ = true;
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    auto* const out = static_cast<char*>(buffer);
    bool const in_buffer = position_ >= buffer_start_ &&
                           position_ < buffer_start_ + static_cast<wxFileOffset>(buffered_);
    if (!in_buffer) {
        // When the known length fits, the buffer is always loaded from offset 0; a 4000-byte file
        // is read whole at the first read, and later seeks inside it read nothing more.
        bool const fits =
            length_ != wxInvalidOffset && length_ <= static_cast<wxFileOffset>(buffer_.size());
        // A large read of a file that does not fit bypasses the buffer and preads straight into
        // the caller's memory.
        if (size >= buffer_.size() && !fits) {
            return read_at(out, size);
        }
        // read_at reads at position_ and advances it, so position_ is moved to the buffer start
        // for the fill and then restored.
        wxFileOffset const wanted = position_;
        buffer_start_ = fits ? 0 : position_;
        position_ = buffer_start_;
        buffered_ = read_at(buffer_.data(), buffer_.size());
        position_ = wanted;
        // A position outside what was loaded, such as one past the end of the file, reports EOF
        // unless read_at already set a read error.
        if (position_ < buffer_start_ ||
            position_ >= buffer_start_ + static_cast<wxFileOffset>(buffered_)) {
            if (m_lasterror == wxSTREAM_NO_ERROR) {
                m_lasterror = wxSTREAM_EOF;
            }
            return 0;
        }
    }
    auto const offset = static_cast<std::size_t>(position_ - buffer_start_);
    // This may return less than was asked when the request runs past the buffered bytes; the next
    // call refills the buffer.
    std::size_t const count = std::min(size, buffered_ - offset);
    std::memcpy(out, buffer_.data() + offset, count);
    position_ += static_cast<wxFileOffset>(count);
    return count;
}

std::span<std::uint8_t const> fd_input_stream::whole_file() const noexcept {
    // Only a buffer loaded from 0 that holds exactly length_ bytes is the whole file; a short
    // pread or a larger file gives an empty span.
    if (buffer_start_ != 0 || static_cast<wxFileOffset>(buffered_) != length_) {
        return {};
    }
    return {reinterpret_cast<std::uint8_t const*>(buffer_.data()), buffered_};
}

std::size_t fd_input_stream::read_at(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t const got = ::pread(fd_, buffer, size, static_cast<off_t>(position_));
        if (got > 0) {
            position_ += got;
            return static_cast<std::size_t>(got);
        }
        // A return of 0 is the end of the file; EINTR retries, and any other error is recorded.
        if (got == 0) {
            m_lasterror = wxSTREAM_EOF;
            return 0;
        }
        if (errno != EINTR) {
            failure_ = errno;
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
    }
}

wxFileOffset fd_input_stream::OnSysSeek(wxFileOffset offset, wxSeekMode mode) {
    wxFileOffset base = 0;
    switch (mode) {
    case wxFromStart:
        break;
    case wxFromCurrent:
        base = position_;
        break;
    case wxFromEnd:
        if (length_ == wxInvalidOffset) {
            return wxInvalidOffset;
        }
        base = length_;
        break;
    }
    // Negative targets are refused, but a position past the end is accepted, and the next read
    // then reports EOF.
    if (base + offset < 0) {
        return wxInvalidOffset;
    }
    position_ = base + offset;
    return position_;
}

} // namespace talvora::data

#include "talvora/data/archive_fd_streams.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::data {
namespace {

constexpr std::size_t output_buffer_size = 65536;

} // namespace

fd_output_stream::fd_output_stream(int fd) : fd_{fd}, buffer_(output_buffer_size) {}

size_t fd_output_stream::OnSysWrite(void const* buffer, size_t size) {
    position_ += static_cast<wxFileOffset>(size);
    if (failure_ != 0 || discarded_) {
        return size;
    }
    if (used_ + size > buffer_.size() && !flush_buffer()) {
        return size;
    }
    if (size >= buffer_.size()) {
        write_through(static_cast<char const*>(buffer), size);
    } else {
        std::memcpy(buffer_.data() + used_, buffer, size);
        used_ += size;
    }
    return size;
}

bool fd_output_stream::flush_buffer() noexcept {
    if (failure_ == 0 && !discarded_ && used_ > 0) {
        write_through(buffer_.data(), used_);
    }
    used_ = 0;
    return failure_ == 0;
}

bool fd_output_stream::write_through(char const* bytes, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t const written = ::write(fd_, bytes, size);
        if (written < 0) {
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

wxFileOffset fd_input_stream::GetLength() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        return wxInvalidOffset;
    }
    return static_cast<wxFileOffset>(status.st_size);
}

size_t fd_input_stream::OnSysRead(void* buffer, size_t size) {
    for (;;) {
        ssize_t const got = ::read(fd_, buffer, size);
        if (got > 0) {
            return static_cast<size_t>(got);
        }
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
    int const whence = mode == wxFromStart ? SEEK_SET : mode == wxFromCurrent ? SEEK_CUR : SEEK_END;
    off_t const position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return position < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(position);
}

wxFileOffset fd_input_stream::OnSysTell() const {
    off_t const position = ::lseek(fd_, 0, SEEK_CUR);
    return position < 0 ? wxInvalidOffset : static_cast<wxFileOffset>(position);
}

} // namespace talvora::data

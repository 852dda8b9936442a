#pragma once

#include "talvora/detail/posix_handles.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/octet_buffer.hpp"

#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace talvora::data {

// Shared owner of an open file descriptor; closed when the last owner goes.
using file_handle_holder = std::shared_ptr<detail::unique_fd const>;

// The largest piece in which documents are read.
inline constexpr std::size_t max_read_chunk = 32768;

// A file opened for reading.
class input_file {
public:
    explicit input_file(file_handle_holder handle) : handle_{std::move(handle)} {}
    // A regular file whose size was read as it was opened, so reading it asks no more.
    input_file(file_handle_holder handle, std::int64_t size_at_open)
        : handle_{std::move(handle)}, size_at_open_{size_at_open} {}
    int fd() const noexcept { return handle_->get(); }
    file_handle_holder const& handle() const noexcept { return handle_; }
    std::optional<std::int64_t> size_at_open() const noexcept { return size_at_open_; }

private:
    file_handle_holder handle_;
    std::optional<std::int64_t> size_at_open_;
};

// Opens `path` with `flags` (O_RDONLY or O_RDWR) when it names a regular file. Every
// opener of files goes through here. Anything else (a folder, a named pipe, a device, a
// socket) is refused with `message` and details naming the file, before a byte is read or
// written: a named pipe is opened without waiting for its other end, so it cannot block us
// (the descriptor keeps O_NONBLOCK, which regular files ignore). Other failures raise `message`
// with the system's error.
detail::unique_fd open_regular_file(std::filesystem::path const& path, int flags,
                                    localisation::catalogue_message const& message);
// The same, also giving what the system said of the opened file (its fstat), for callers
// that would otherwise ask again.
detail::unique_fd open_regular_file(std::filesystem::path const& path, int flags,
                                    localisation::catalogue_message const& message,
                                    struct stat& status);
// Both, but a path that names nothing gives an empty descriptor instead of an error.
detail::unique_fd open_regular_file_if_exists(std::filesystem::path const& path, int flags,
                                              localisation::catalogue_message const& message);
detail::unique_fd open_regular_file_if_exists(std::filesystem::path const& path, int flags,
                                              localisation::catalogue_message const& message,
                                              struct stat& status);

// A text that names a file: `text` with "%FILE%" replaced by the file's path.
std::wstring text_naming_file(localisation::catalogue_message const& text,
                              std::filesystem::path const& file);

// Opens an existing regular file for reading; fails with "Error opening file".
input_file open_input_file(std::filesystem::path const& path);

// Reads up to buffer.size() bytes and trims the buffer to what was read; an empty buffer
// means the end of the data (a broken pipe counts as the end too). Fails with "Error
// reading from file".
void read(input_file const& file, octet_buffer& buffer);

// Reads buffer.size() bytes at `offset` of the open file `fd`, fewer only where the file
// ends; returns how many. Fails with "Error reading from file".
std::size_t read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset);

// The file's size (as it was opened, when known), but at most max_read_chunk. Sources whose size
// the system does not report (pipes, devices, files that claim size 0) read in chunks of
// max_read_chunk.
std::size_t read_chunk_size(input_file const& file) noexcept;

// Writes all of `bytes`; fails with "Error writing to file".
void write(file_handle_holder const& file, std::span<std::uint8_t const> bytes);

// Hands the file's bytes to `consumer` piece by piece, in chunks of read_chunk_size.
using chunk_consumer = std::function<void(std::span<std::uint8_t const>)>;
void read_in_chunks(input_file const& file, chunk_consumer const& consumer);
// The same for a document, which may be large: a cancelled token (utils::throw_if_cancelled)
// ends the reading between two chunks.
void read_file_in_chunks(std::filesystem::path const& path, chunk_consumer const& consumer);

// Reads the rest of a file that is expected to be small (a certificate, a key, a list),
// refusing anything larger than `max_size` with "Error reading from file" and code 223.
octet_buffer read_small(input_file const& file, std::size_t max_size);
octet_buffer read_small_file(std::filesystem::path const& path, std::size_t max_size);

// Where a path's name lives: the folder that holds it (device and inode) and the name in
// it. Two paths with the same identity name the same file, however they reach it (through
// symbolic links to folders, "..", relative or absolute); the file itself need not exist.
struct name_identity {
    dev_t device = 0;
    ino_t folder = 0;
    std::string name;
    auto operator<=>(name_identity const&) const = default;
};
// Nothing when the folder cannot be found.
std::optional<name_identity> identity_of_name(std::filesystem::path const& path);

// What has become of a locked file's path since the lock was taken.
enum class lock_state {
    in_place, // the path still names the locked file
    moved,    // the path is gone or names another file, but the file still exists elsewhere
    deleted,  // the file has no name left on the file system
};

// A file that others may read and write while we list it. The lock is an
// open-file-description read lock, so a writer that asks for a write lock is refused.
// The system cannot stop the file being deleted or moved, so the holder asks `state`.
class file_lock {
public:
    file_lock(file_handle_holder handle, std::filesystem::path path, dev_t device, ino_t inode)
        : handle_{std::move(handle)}, path_{std::move(path)}, device_{device}, inode_{inode} {}

    std::filesystem::path const& path() const noexcept { return path_; }
    lock_state state() const;

private:
    file_handle_holder handle_;
    std::filesystem::path path_;
    dev_t device_;
    ino_t inode_;
};

// Opens and locks an existing file; fails with "Error locking file" (code 33 when another
// process holds a conflicting lock).
file_lock lock_file(std::filesystem::path const& path);

} // namespace talvora::data

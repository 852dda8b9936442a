/*
 * Tests the low-level file functions behind the archive code: reading in chunks of at most 32768
 * bytes, opening files while refusing pipes, sockets, devices and folders without blocking,
 * writing to a pipe, cancelling a read, naming a file's identity whatever path reaches it, and
 * shared read locks that report moves and deletes. Pipes come from pipe_ends, whose writer end can
 * be closed on its own, and every case that might block on a named pipe runs in a child process so
 * that a hang becomes a failure.
 */
#include "support/bounded_child.hpp"
#include "support/raised_by.hpp"
#include "support/temp_folder.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/memmap_file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/cancellation.hpp"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

using testing::raised_by;

using testing::temp_folder;

// Bytes that do not repeat every 256: byte i is 7i + i/251 modulo 256, so the i/251 term shifts
// the pattern; byte 251 is (1757 + 1) & 0xFF = 222.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

struct collected {
    std::vector<std::size_t> chunk_sizes;
    std::string bytes;
};

// Records each chunk's size as well as the bytes, so a test can check how the file was split.
collected read_all(std::filesystem::path const& path) {
    collected result;
    read_file_in_chunks(path, [&result](std::span<std::uint8_t const> chunk) {
        result.chunk_sizes.push_back(chunk.size());
        result.bytes.append(chunk.begin(), chunk.end());
    });
    return result;
}

// Both ends of a pipe, owned.
struct pipe_ends {
    pipe_ends() {
        int fds[2];
        // O_CLOEXEC keeps both ends out of child processes, which would otherwise hold the pipe
        // open.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error{"pipe"};
        }
        reader = std::make_shared<detail::unique_fd const>(fds[0]);
        writer = std::make_shared<detail::unique_fd>(fds[1]);
    }
    // Shared and const, so it can be wrapped in input_file or given up with reset without
    // affecting other holders.
    file_handle_holder reader;
    // Mutable so a test can reset it, closing the write end to end the data or to leave the reader
    // alone.
    std::shared_ptr<detail::unique_fd> writer;
};

TEST(read_file_in_chunks, reads_in_pieces_of_at_most_32768_bytes) {
    struct row {
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    temp_folder const folder;
    for (auto const& [size, chunks] :
         {row{100000, {32768, 32768, 32768, 1696}}, row{32768, {32768}}, row{32769, {32768, 1}},
          row{10, {10}}, row{0, {}}}) {
        std::string const bytes = pattern(size);
        auto const result = read_all(folder.write("doc" + std::to_string(size), bytes));
        EXPECT_EQ(result.chunk_sizes, chunks) << size;
        EXPECT_EQ(result.bytes, bytes) << size;
    }
}

TEST(read_chunk_size, is_the_size_of_small_files_and_32768_when_the_size_says_nothing) {
    temp_folder const folder;
    EXPECT_EQ(read_chunk_size(open_input_file(folder.write("small", "12345"))), 5u);
    EXPECT_EQ(read_chunk_size(open_input_file(folder.write("big", pattern(70000)))), 32768u);
    EXPECT_EQ(read_chunk_size(open_input_file(folder.write("empty", ""))), 32768u);
    pipe_ends const pipe;
    // A pipe has no size to go by, so it gets the default, as does an empty file, whose size of 0
    // also tells nothing.
    EXPECT_EQ(read_chunk_size(input_file{pipe.reader}), 32768u);
}

TEST(read_in_chunks, reads_a_file_that_reports_no_size) {
    // Files of /proc claim size 0 but have content.
    std::string content;
    read_file_in_chunks("/proc/self/status", [&content](std::span<std::uint8_t const> chunk) {
        content.append(chunk.begin(), chunk.end());
    });
    EXPECT_NE(content.find("Name:"), std::string::npos);
}

TEST(read, a_pipe_whose_writer_went_away_is_the_end_of_the_data) {
    pipe_ends pipe;
    std::string const sent = pattern(100000);
    // The writer thread fills the pipe while the main thread drains it, so neither blocks on a
    // full pipe; closing the write end afterwards is what ends the reading.
    std::thread writer{[&] {
        write(pipe.writer, {reinterpret_cast<std::uint8_t const*>(sent.data()), sent.size()});
        pipe.writer->reset();
    }};
    std::string received;
    read_in_chunks(input_file{pipe.reader}, [&received](std::span<std::uint8_t const> chunk) {
        received.append(chunk.begin(), chunk.end());
    });
    writer.join();
    EXPECT_EQ(received, sent);
}

TEST(open_input_file, reports_what_went_wrong) {
    temp_folder const folder;
    auto const missing = raised_by([&] { open_input_file(folder / "missing"); });
    EXPECT_EQ(missing.message(), L"Error opening file");
    EXPECT_EQ(missing.code(), error_code::file_not_found);

    auto const directory = raised_by([&] { open_input_file(folder.path()); });
    EXPECT_EQ(directory.message(), L"Error opening file");
    EXPECT_EQ(directory.details(), folder.path().wstring() + L" is a folder, not a file");

    if (::geteuid() != 0) { // root reads everything
        auto const secret = folder.write("secret", "x");
        std::filesystem::permissions(secret, std::filesystem::perms::none);
        EXPECT_EQ(raised_by([&] { open_input_file(secret); }).code(), error_code::access_denied);
    }
}

// A named pipe, a socket, a device and a folder where a file is expected: each opener
// refuses them at once with a text that names the file, and none of them waits for the
// other end of a pipe (each case runs in a child process, so that a hang fails the test).
TEST(open_regular_file, every_opener_refuses_what_is_not_a_regular_file_without_waiting) {
    temp_folder const folder;
    auto const pipe_path = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    auto const socket_path = folder / "socket";
    // A Unix socket bound to a path is what makes the socket file exist in the folder.
    detail::unique_fd const listener{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than sun_path holds is copied, so the terminating zero from
    // value-initialising `address` stays in place.
    socket_path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address),
              0);
    auto const device_path = folder / "device";
    std::filesystem::create_symlink("/dev/null", device_path);

    struct kind {
        std::filesystem::path path;
        std::wstring says;
    };
    std::vector<kind> const kinds = {
        {pipe_path, L" is a named pipe (FIFO), not a regular file"},
        {socket_path, L" is a socket, not a regular file"},
        {device_path, L" is a device, not a regular file"},
        {folder.path(), L" is a folder, not a file"},
    };
    struct opener {
        char const* name;
        std::function<void(std::filesystem::path const&)> open;
        std::wstring message;
    };
    std::vector<opener> const openers = {
        {"open_input_file", [](auto const& path) { open_input_file(path); }, L"Error opening file"},
        {"read_small_file", [](auto const& path) { read_small_file(path, 100); },
         L"Error opening file"},
        {"lock_file", [](auto const& path) { lock_file(path); }, L"Error locking file"},
        {"memmap_file", [](auto const& path) { memmap_file{path}; }, L"Error opening file"},
        {"memmap_file read_write",
         [](auto const& path) { memmap_file{path, memmap_file::access::read_write}; },
         L"Error opening file"},
    };
    for (auto const& [path, says] : kinds) {
        for (auto const& [name, open, message] : openers) {
            SCOPED_TRACE(path.filename().string() + " by " + name);
            // Exit status 0 means the expected message and details, 1 another error and 99, per
            // the message below, no error at all; a child that never returns is killed and gives
            // no status.
            auto const outcome = testing::run_in_child([&] {
                auto const error = raised_by([&] { open(path); });
                return error.message() == message && error.details() == path.wstring() + says
                           ? 0
                           : 1;
            });
            EXPECT_EQ(outcome, 0) << "nothing: it hung; 1: another error; 99: none";
        }
    }
}

TEST(read_file_in_chunks, a_cancel_ends_the_reading_before_the_next_chunk) {
    temp_folder const folder;
    auto const path = folder.write("big", pattern(5 * 32768));
    utils::cancel_token const token;
    utils::cancellation_scope const scope{token};
    std::size_t chunks = 0;
    auto const error = raised_by([&] {
        read_file_in_chunks(path, [&](std::span<std::uint8_t const>) {
            ++chunks;
            // Cancels during the first chunk; the next check, before the second chunk, throws, so
            // exactly one of the five chunks is delivered.
            token.cancel();
        });
    });
    EXPECT_EQ(error.code(), error_code::cancelled);
    EXPECT_EQ(chunks, 1u);
}

TEST(identity_of_name, is_the_same_however_the_path_reaches_the_name) {
    temp_folder const folder;
    std::filesystem::create_directories(folder / "sub");
    // "here" links to the folder itself, so here/a and here/here/a reach the same name as a.
    std::filesystem::create_directory_symlink(".", folder / "here");
    // "a" does not exist: the identity is of the name within its folder, so a missing final file
    // is fine, while a missing folder on the way yields nothing.
    auto const name = identity_of_name(folder / "a");
    ASSERT_TRUE(name);
    for (auto const& same : {folder / "here/a", folder / "sub/../a", folder / "here/here/a"}) {
        EXPECT_EQ(identity_of_name(same), name) << same;
    }
    for (auto const& other : {folder / "sub/a", folder / "b"}) {
        EXPECT_NE(identity_of_name(other), name) << other;
    }
    EXPECT_FALSE(identity_of_name(folder / "missing/a"));
}

TEST(write, a_pipe_without_reader_is_a_write_error) {
    // Without ignoring SIGPIPE, writing to a pipe with no reader would kill the test process
    // instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    pipe_ends pipe;
    pipe.reader.reset();
    // A second shared holder of the write end keeps it open while `pipe` still owns it.
    file_handle_holder const writer = pipe.writer;
    std::uint8_t const byte = 1;
    auto const error = raised_by([&] { write(writer, {&byte, 1}); });
    EXPECT_EQ(error.message(), L"Error writing to file");
    EXPECT_EQ(error.code(), error_code::broken_pipe);
}

TEST(lock_file, others_can_still_read_but_cannot_take_a_write_lock) {
    temp_folder const folder;
    auto const path = folder.write("listed.pdf", "document");
    file_lock const lock = lock_file(path);

    std::string content;
    read_file_in_chunks(
        path, [&](std::span<std::uint8_t const> c) { content.append(c.begin(), c.end()); });
    EXPECT_EQ(content, "document");
    // A second lock on a file already locked succeeds, so the lock here does not block other
    // lockers of the same kind.
    EXPECT_NO_THROW(lock_file(path)); // a second reader's lock

    detail::unique_fd const writer{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    // An open-file-description write lock over the whole file, since a length of 0 extends to its
    // end; it must fail while lock_file's lock is held.
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    exclusive.l_whence = SEEK_SET;
    EXPECT_NE(::fcntl(writer.get(), F_OFD_SETLK, &exclusive), 0);
}

TEST(lock_file, refuses_a_file_someone_holds_a_write_lock_on) {
    temp_folder const folder;
    auto const path = folder.write("busy", "x");
    detail::unique_fd const writer{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    exclusive.l_whence = SEEK_SET;
    // Held on a separate open file description, so the lock_file below meets it just as it would
    // meet another process.
    ASSERT_EQ(::fcntl(writer.get(), F_OFD_SETLK, &exclusive), 0);

    auto const error = raised_by([&] { lock_file(path); });
    EXPECT_EQ(error.message(), L"Error locking file");
    EXPECT_EQ(error.code(), error_code::lock_violation);
    // A missing file reports file_not_found rather than a lock error.
    EXPECT_EQ(raised_by([&] { lock_file(folder / "missing"); }).code(), error_code::file_not_found);
}

TEST(file_lock, tells_when_its_file_was_moved_replaced_or_deleted) {
    temp_folder const folder;
    auto const path = folder.write("a", "x");
    file_lock const lock = lock_file(path);
    EXPECT_EQ(lock.state(), lock_state::in_place);

    // The state is judged from the locked file and the name together: after a rename the name no
    // longer leads to the locked file.
    std::filesystem::rename(path, folder / "b");
    EXPECT_EQ(lock.state(), lock_state::moved);

    folder.write("a", "another file under the old name");
    // Another file under the old name is still "moved", since the name does not lead to the locked
    // file.
    EXPECT_EQ(lock.state(), lock_state::moved);

    // Renaming the locked file back over the newcomer restores in_place.
    std::filesystem::rename(folder / "b", path); // back again, over the other file
    EXPECT_EQ(lock.state(), lock_state::in_place);

    std::filesystem::remove(path);
    EXPECT_EQ(lock.state(), lock_state::deleted);
}

} // namespace
} // namespace talvora::data

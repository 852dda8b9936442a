// talvora batches under stress: reporting only what is on disk, processes and links that
// take the same archives, Ctrl-C, a full disk, and files that are not regular files.

#include "apps/talvora/cli_fixture.hpp"
#include "cli/batch.hpp"
#include "support/bounded_child.hpp"
#include "support/command.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"
#include "talvora/pki/utils/archive_timestamper.hpp"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;

std::size_t lines_equal_to(std::string const& text, std::string const& line) {
    std::size_t count = 0;
    std::istringstream in{text};
    for (std::string each; std::getline(in, each);) {
        if (each == line) {
            ++count;
        }
    }
    return count;
}

// An operation of the tool that dies where a crash would strike: on reaching `crash_at`,
// with archives of earlier documents still waiting in its commit group.
template <typename Operation>
struct crashing_operation {
    Operation operation;
    std::filesystem::path crash_at;

    void operator()(std::filesystem::path const& document) const {
        if (document == crash_at) {
            ::raise(SIGKILL);
        }
        operation(document);
    }
    auto take_settled() const { return operation.take_settled(); }
    void finish() const { operation.finish(); }
};

class cli_batch : public cli_test {
protected:
    // Whatever the moment of a crash, every document reported done has its entry on disk.
    // Doing "a" a second time makes the batch put the archives it holds in place, so some
    // documents are reported before the crash and some are lost with it.
    template <typename Operation>
    void expect_reported_only_on_disk(std::function<Operation()> const& make,
                                      std::string const& done) const {
        std::vector<std::filesystem::path> documents;
        for (char const* name : {"a", "b", "a", "c", "d"}) {
            documents.push_back(work() / name);
            write(name, std::string{"content of "} + name);
            std::filesystem::remove(work() / (std::string{name} + ".talvora"));
        }
        auto const printed = work().parent_path() / "printed";
        auto const outcome = run_in_child([&] {
            detail::unique_fd const out{
                ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
            ::dup2(out.get(), STDOUT_FILENO);
            crashing_operation<Operation> operation{make(), documents.back()};
            return cli::run_grouped_batch(documents, operation, done, false);
        });
        ASSERT_FALSE(outcome) << "the batch was meant to crash";

        auto const reported = read_file(printed);
        for (char const* name : {"a", "b", "c"}) {
            SCOPED_TRACE(name);
            auto const archive = work() / (std::string{name} + ".talvora");
            auto const entries =
                std::filesystem::exists(archive) ? entry_names(archive).size() : std::size_t{0};
            EXPECT_LE(lines_equal_to(reported, (work() / name).string() + ": " + done), entries);
        }
        EXPECT_EQ(lines_equal_to(reported, (work() / "b").string() + ": " + done), 1u)
            << "reported when the group went to disk, before the crash";
    }
};

TEST_F(cli_batch, a_document_is_reported_done_only_once_its_archive_is_on_disk) {
    using hasher = pki::archive_hasher_templ<pki::empty_metadata_getter>;
    expect_reported_only_on_disk<hasher>([] { return hasher{pki::acquire()}; }, "hashed");
    test_tsa_server server;
    expect_reported_only_on_disk<pki::archive_timestamper>(
        [&] { return pki::archive_timestamper{server.url()}; }, "timestamped");
}

// "talvora hash a b & talvora hash b a": each batch holds the archives it has done in its
// commit group while it goes on, so each may want what the other holds. Neither may wait
// for the other for ever.
TEST_F(cli_batch, batches_taking_archives_in_opposite_orders_never_wait_for_each_other) {
    constexpr int files = 20;
    constexpr int rounds = 5;
    std::vector<std::string> forward;
    for (int i = 0; i < files; ++i) {
        auto const name = "f" + std::to_string(100 + i);
        write(name, std::string(1'500'000, static_cast<char>('a' + i)));
        forward.push_back(name);
    }
    std::vector<std::string> backward(forward.rbegin(), forward.rend());
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> one{"hash", "--quiet"};
        one.insert(one.end(), forward.begin(), forward.end());
        std::vector<std::string> other{"hash", "--quiet"};
        other.insert(other.end(), backward.begin(), backward.end());
        auto const first = start(one);
        auto const second = start(other);
        auto const first_run = wait(first, std::chrono::seconds{300});
        auto const second_run = wait(second, std::chrono::seconds{300});
        ASSERT_EQ(first_run.exit_code, 0) << first_run << "\n(-2: they waited for each other)";
        ASSERT_EQ(second_run.exit_code, 0) << second_run;
    }
    for (auto const& name : forward) {
        EXPECT_EQ(entry_names(work() / (name + ".talvora")).size(),
                  static_cast<std::size_t>(2 * rounds))
            << name;
    }
}

// Two paths of one document ("a" and "here/a" with here -> .) are one document: it is
// hashed once, and the batch does not wait for the archive it holds itself.
TEST_F(cli_batch, a_document_named_twice_through_a_link_is_hashed_once) {
    write("a", "content");
    std::filesystem::create_directory_symlink(".", work() / "here");
    auto const hashed =
        wait(start({"hash", "a", "here/a", "./a", "here/here/a"}), std::chrono::seconds{120});
    EXPECT_EQ(hashed.exit_code, 0) << hashed;
    EXPECT_EQ(hashed.out, "a: hashed\n");
    EXPECT_EQ(entry_names(work() / "a.talvora").size(), 1u);
}

// So are the documents of a folder named twice, once through a link to it: each is hashed
// once, under the name it was first found by.
TEST_F(cli_batch, a_folder_named_twice_through_a_link_gives_each_document_once) {
    std::filesystem::create_directory(work() / "docs");
    write("docs/a", "one");
    write("docs/b", "two");
    std::filesystem::create_directory_symlink("docs", work() / "link");
    auto const hashed = wait(start({"hash", "docs", "link"}), std::chrono::seconds{120});
    EXPECT_EQ(hashed.exit_code, 0) << hashed;
    EXPECT_EQ(hashed.out, "docs/a: hashed\ndocs/b: hashed\n");
}

// Ctrl-C while a big document is hashed: the batch stops at once, says so, keeps its
// archive as it was and still puts in place what it completed before.
TEST_F(cli_batch, ctrl_c_ends_a_batch_cleanly) {
    write("small.txt", "small");
    auto const big = write("big.bin", "");
    std::filesystem::resize_file(big, std::uintmax_t{64} << 30); // sparse: reads as zeros
    auto const process = start({"hash", "small.txt", "big.bin"});
    // Wait until the tool reads the big document, then interrupt it.
    bool reading_big = false;
    for (int tries = 0; tries < 60000 && !reading_big; ++tries) {
        std::error_code ignored;
        auto const fds = "/proc/" + std::to_string(process.pid) + "/fd";
        for (auto const& fd : std::filesystem::directory_iterator{fds, ignored}) {
            reading_big = reading_big || std::filesystem::read_symlink(fd, ignored) == big;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    ::kill(process.pid, SIGINT);
    auto const stopped = wait(process, std::chrono::seconds{120});
    ASSERT_TRUE(reading_big) << stopped;
    EXPECT_EQ(stopped.exit_code, 3) << stopped;
    EXPECT_EQ(stopped.out, "small.txt: hashed\n");
    EXPECT_THAT(stopped.err, HasSubstr("talvora: big.bin: Action cancelled by user"));
    EXPECT_EQ(entry_names(work() / "small.txt.talvora").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(work() / "big.bin.talvora"));
}

// A file size limit (ulimit -f) that the update of an archive exceeds: reported as a full
// disk, the archive as it was.
TEST_F(cli_batch, a_full_disk_is_reported_and_the_archive_kept) {
    write("a.txt", "content");
    auto const archive = work() / "a.txt.talvora";
    auto const made = run_command(
        "python3 -c \"import os, sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').writestr("
        "'earlier', os.urandom(1 << 20))\" " +
        shell_quote(archive.string()));
    ASSERT_EQ(made.exit_code, 0);
    auto const before = read_file(archive);

    auto const hashed = wait(start({"hash", "a.txt"}, {}, 256 * 1024), std::chrono::seconds{120});
    EXPECT_EQ(hashed.exit_code, 3) << hashed;
    EXPECT_THAT(hashed.err, HasSubstr("talvora: a.txt: Error writing to file: There is not "
                                      "enough space on the disk."));
    EXPECT_EQ(read_file(archive), before);
    EXPECT_FALSE(std::filesystem::exists(work() / ".a.txt.talvora.tvatmp"));
}

// Named pipes where a document, an archive, the settings, a PKCS#12 file, metadata or a
// merge source is expected: each is refused with its name, none waited for.
TEST_F(cli_batch, named_pipes_are_refused_where_files_are_expected) {
    write("a.txt", "content");
    write("b.txt", "content");
    auto const fifo = [&](std::string const& name) {
        std::filesystem::create_directories((work() / name).parent_path());
        ASSERT_EQ(::mkfifo((work() / name).c_str(), 0600), 0) << name;
    };
    fifo("pipe.txt");
    fifo("b.txt.talvora");
    fifo("pipe.p12");
    fifo("meta.xml");
    fifo("source/a.txt.talvora");
    std::filesystem::create_directories(settings_file().parent_path());
    ASSERT_EQ(::mkfifo(settings_file().c_str(), 0600), 0);

    struct case_ {
        std::vector<std::string> arguments;
        std::string says;
    };
    std::vector<case_> const cases = {
        {{"hash", "pipe.txt"},
         "talvora: pipe.txt: Error opening file: pipe.txt is a named pipe (FIFO), not a regular "
         "file\n"},
        {{"hash", "b.txt"},
         "talvora: b.txt: Error creating archived file: b.txt.talvora is a named pipe (FIFO), "
         "not a regular file\n"},
        {{"hash", "--metadata", "meta.xml", "a.txt"}, "meta.xml is a named pipe (FIFO)"},
        {{"cert", "import", "pipe.p12", "--password-env", "P", "--passphrase-env", "P"},
         "pipe.p12 is a named pipe (FIFO)"},
        {{"sign", "a.txt"}, settings_file().string() + " is a named pipe (FIFO)"},
        {{"merge-to", "a.txt", "source/a.txt.talvora"},
         "talvora: source/a.txt.talvora: not merged: it is not a regular file\n"},
    };
    for (auto const& [arguments, says] : cases) {
        SCOPED_TRACE(arguments.front() + " " + arguments.at(1));
        auto const ran = wait(start(arguments, {{"P", "x"}}), std::chrono::seconds{120});
        EXPECT_EQ(ran.exit_code, 3) << ran << "\n(-2: it waited for the pipe)";
        EXPECT_THAT(ran.err, HasSubstr(says));
    }
}

} // namespace
} // namespace talvora::testing

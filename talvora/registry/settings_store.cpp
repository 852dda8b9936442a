/*
 * Keeps the user's settings file parsed in memory and writes single changes back to it. A read
 * takes mutex_, stats the file and reparses it only when its device, inode, size or times differ
 * from those of the last load. A write takes mutex_, then an exclusive flock on a sibling lock
 * file, loads the file afresh, applies one change and, if anything changed, writes the file
 * through a replacement file and marks the cache stale.
 */
#include "talvora/registry/settings_store.hpp"

#include "talvora/data/file.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/utils/environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace talvora::registry {
namespace {

constexpr localisation::catalogue_message error_setting{{.sorvane = 20},
                                                        L"Error setting registry value"};
constexpr localisation::catalogue_message error_querying{{.sorvane = 21},
                                                         L"Error querying registry value"};
constexpr localisation::catalogue_message error_erasing{{.sorvane = 26},
                                                        L"Error erasing registry value"};
constexpr localisation::catalogue_message settings_too_large{
    localisation::uncatalogued, L"The settings file %FILE% is larger than 1 MiB: it is not read"};

// Settings are a few hundred lines; a larger file is not ours to read into memory.
constexpr std::size_t max_settings_file = 1024 * 1024;

// Nanoseconds are compared too, so two writes within one second can still be told apart where the
// file system records them.
bool same_time(timespec const& a, timespec const& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Holds the exclusive lock that serialises writers of the settings file across processes.
class writer_lock {
public:
    // The lock lives on a separate "<settings>.lock" file, created with mode 0600 when missing, so
    // it stays the same file while the settings file itself is replaced on each write.
    writer_lock(std::filesystem::path const& settings_file,
                localisation::catalogue_message const& failure)
        : fd_{::open((settings_file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                     0600)} {
        if (!fd_) {
            raise_last_error(failure);
        }
        // flock waits until no other process holds the lock; a signal interrupting the wait
        // (EINTR) only restarts it, and any other failure raises with the caller's message.
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                raise_last_error(failure);
            }
        }
    }

private:
    detail::unique_fd fd_; // closing it releases the lock
};

} // namespace

// Equal only when all five fields match; the device and inode tell a replaced file from the old
// one even when its size and times agree.
bool settings_store::file_identity::same_as(file_identity const& other) const noexcept {
    return device == other.device && inode == other.inode && size == other.size &&
           same_time(modified, other.modified) && same_time(changed, other.changed);
}

settings_store::settings_store(std::filesystem::path file) : file_{std::move(file)} {}

std::filesystem::path settings_store::user_file() {
    std::filesystem::path config;
    // XDG_CONFIG_HOME counts only when it is an absolute path, e.g. /tmp/cfg gives
    // /tmp/cfg/halvenor/Talvora/settings; an empty or relative value falls back to .config in the
    // home folder.
    if (char const* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else {
        config = utils::home_folder() / ".config";
    }
    return config / "halvenor" / "Talvora" / "settings";
}

std::shared_ptr<settings_store> const& settings_store::user() {
    static auto const store = std::make_shared<settings_store>(user_file());
    return store;
}

settings_store::snapshot
settings_store::load(localisation::catalogue_message const& failure) const {
    // A missing file yields an empty snapshot with no identity; the stat is taken on the opened
    // descriptor, so the identity belongs to the file whose bytes are read.
    auto fd = data::open_regular_file_if_exists(file_, O_RDONLY, failure);
    if (!fd) {
        return {};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        raise_last_error(failure);
    }
    octet_buffer text;
    try {
        text = data::read_small(
            data::input_file{std::make_shared<detail::unique_fd const>(std::move(fd))},
            max_settings_file);
    } catch (winapi_error const& error) {
        // A file over max_settings_file is reported with its name; any other read error keeps its
        // code but takes the caller's message.
        if (error.code() == error_code::file_too_large) {
            throw winapi_error{localisation::translate(failure),
                               data::text_naming_file(settings_too_large, file_), error.code()};
        }
        throw winapi_error{localisation::translate(failure), error.code()};
    }
    return {settings_document::parse(std::string{text.as_chars()}),
            file_identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                          status.st_ctim}};
}

void settings_store::refresh() {
    struct stat status {};
    // A missing file (ENOENT) becomes an empty, current cache, so reads answer missing without
    // opening anything; other stat errors raise.
    if (::stat(file_.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            raise_last_error(error_querying);
        }
        cache_ = {};
        cached_ = true;
        return;
    }
    file_identity const current{status.st_dev, status.st_ino, status.st_size, status.st_mtim,
                                status.st_ctim};
    // Reload when nothing was loaded since the last write, when the last load found no file, or
    // when the identity changed.
    if (!cached_ || !cache_.identity || !cache_.identity->same_as(current)) {
        cache_ = load(error_querying);
        cached_ = true;
    }
}

value_lookup settings_store::read(key_path const& key, std::wstring_view name) {
    std::scoped_lock lock{mutex_};
    refresh();
    return cache_.document.find(key, name);
}

template <typename Change>
void settings_store::change(Change&& apply, localisation::catalogue_message const& failure) {
    std::scoped_lock lock{mutex_};
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    writer_lock const exclusive{file_, failure};

    // Loading under the lock, not reusing cache_, applies the change to what other processes last
    // wrote; when apply reports no change, the file is not rewritten.
    snapshot current = load(failure);
    if (!apply(current.document)) {
        return;
    }
    data::replacement_file replacement{file_, failure};
    std::string const text = current.document.serialize();
    try {
        replacement.write({reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
    } catch (winapi_error const& error) {
        throw winapi_error{localisation::translate(failure), error.code()};
    }
    replacement.commit();
    cached_ = false; // the next read takes the new file's identity
}

void settings_store::write(key_path const& key, std::wstring_view name, stored_value const& value) {
    change(
        [&](settings_document& document) {
            document.set(key, name, value);
            // Always reports a change, so the file is rewritten even when it already holds this
            // value.
            return true;
        },
        error_setting);
}

void settings_store::erase(key_path const& key, std::wstring_view name) {
    // document.erase answers false for an absent value, so nothing is written and the call still
    // succeeds.
    change([&](settings_document& document) { return document.erase(key, name); }, error_erasing);
}

} // namespace talvora::registry

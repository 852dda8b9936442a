/*
 * Picks the user's folders. runtime_folder prefers an absolute XDG_RUNTIME_DIR and otherwise makes
 * /tmp/talvora-UID. Either way it refuses anything but a real directory owned by the effective
 * user, with no group or other permissions. state_folder only derives a path and checks nothing.
 * socket_file_name maps a service name to a file name.
 */
#include "talvora/gui/instance/runtime_folder.hpp"

#include "talvora/error/raise.hpp"
#include "talvora/gui/instance/startup_messages.hpp"
#include "talvora/utils/environment.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace talvora::gui {
namespace {

// An unset or relative value gives an empty path, which callers read as not set; "run/user" is
// ignored this way.
std::filesystem::path absolute_from_environment(char const* name) {
    char const* value = std::getenv(name);
    if (value == nullptr || *value != '/') {
        return {};
    }
    return value;
}

// A folder the user owns and nobody else can enter; a symbolic link does not count.
void check_private_folder(std::filesystem::path const& folder) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link at that place fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &status) != 0) {
        raise_last_error(error_creating_mutex);
    }
    // Mode 0700 passes; 0750 fails because the group may read and enter.
    bool const private_folder = S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
                                (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    if (!private_folder) {
        raise_errno(EACCES, error_creating_mutex);
    }
}

} // namespace

std::filesystem::path runtime_folder() {
    if (auto folder = absolute_from_environment("XDG_RUNTIME_DIR"); !folder.empty()) {
        check_private_folder(folder);
        return folder;
    }
    std::filesystem::path const folder = "/tmp/talvora-" + std::to_string(::geteuid());
    // An existing folder is accepted here, whoever made it; the check below decides whether it may
    // be used.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        raise_last_error(error_creating_mutex);
    }
    check_private_folder(folder);
    return folder;
}

std::filesystem::path state_folder() {
    auto base = absolute_from_environment("XDG_STATE_HOME");
    if (base.empty()) {
        base = utils::home_folder() / ".local" / "state";
    }
    return base / "talvora";
}

std::filesystem::path socket_file_name(std::wstring_view service) {
    std::string name;
    // Each wide character becomes exactly one byte, so any character outside the kept set,
    // accented letters included, becomes '_': "Käse" gives "K_se.socket".
    for (wchar_t const c : service) {
        bool const kept = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                          (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
        name += kept ? static_cast<char>(c) : '_';
    }
    return name + ".socket";
}

} // namespace talvora::gui

#pragma once

#include "talvora/data/file.hpp"
#include "talvora/localisation/translate.hpp"

#include <filesystem>
#include <optional>
#include <span>

namespace talvora::data {

// New content for a file, written to a temporary file in the target's own folder and
// put in place by `commit` only once it is complete and on disk. Until then the target
// keeps its old content; a replacement that is never committed removes its temporary
// file, so a failure at any moment leaves the old file or the new one, never a torn one.
// What the caller of replacement_file knows of the target: `absent` when it holds a lock
// that keeps anyone from creating it, which spares looking at the target once more; such a
// new file is written without a name where the file system allows, and linked in at the
// commit.
enum class target_presence { unknown, absent };

class replacement_file {
public:
    // Fails with `message` when the temporary file cannot be created. Without `permissions`
    // the file keeps those of the file it replaces (0666 less the umask for a new file).
    // `temporary` names the temporary file, in the target's folder, for callers that know
    // no one else uses that name (a file found there was left by a writer that is gone, and
    // is replaced); by default a unique name is made of the target's path and six random
    // characters. `presence` passes on what the caller already knows of the target.
    replacement_file(std::filesystem::path target, localisation::catalogue_message const& message,
                     std::optional<std::filesystem::perms> permissions = std::nullopt,
                     std::filesystem::path temporary = {},
                     target_presence presence = target_presence::unknown);
    replacement_file(replacement_file const&) = delete;
    replacement_file& operator=(replacement_file const&) = delete;
    ~replacement_file();

    file_handle_holder const& handle() const noexcept { return handle_; }
    void write(std::span<std::uint8_t const> bytes);

    // Flushes the content to disk, gives it its permissions and renames it over the target.
    // Fails with the constructor's message.
    void commit();

    // Gives the content its permissions, for a caller that flushes it to disk itself (many
    // files at once), and then puts it in place with `commit_flushed`.
    void prepare_commit();
    // Renames the prepared, flushed content over the target. The rename itself reaches the
    // disk when the caller syncs the target's folder.
    void commit_flushed();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    localisation::catalogue_message message_;
    std::optional<std::filesystem::perms> permissions_;
    bool umask_applied_ = false; // created with the permissions of a new file
    bool unnamed_ = false;       // created without a name, linked in at the commit
    file_handle_holder handle_;
    bool committed_ = false;
};

} // namespace talvora::data

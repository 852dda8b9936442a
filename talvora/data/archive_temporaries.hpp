#pragma once

#include <filesystem>

namespace talvora::data {

// The temporary files in which new versions of an archive are written. They lie in the
// archive's folder, hidden and named after it (".report.pdf.talvora.tvatmp-" and six
// random characters), so that they are recognised as ours and never taken for a user's file.
//
// A process that is killed while writing cannot remove its temporary file. Every writer
// therefore holds a lock on its temporary file while it lives; the next update of the same
// archive removes the temporary files that nobody holds and that have not been touched
// for a while.

// The template for replacement_file: the name with its six 'X' still to be filled in.
std::filesystem::path archive_temporary_template(std::filesystem::path const& archive);

// Marks a freshly created temporary file as in use for as long as `fd` stays open.
void hold_archive_temporary(int fd) noexcept;

// Removes the abandoned temporary files of `archive`: those that no writer holds and that
// were last written more than a minute ago. Best effort: what cannot be removed stays.
void remove_stale_archive_temporaries(std::filesystem::path const& archive) noexcept;

} // namespace talvora::data

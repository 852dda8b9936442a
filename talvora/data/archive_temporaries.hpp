#pragma once

#include <filesystem>

namespace talvora::data {

// The temporary file in which the new version of an archive is written. It lies in the
// archive's folder, hidden and named after it (".report.pdf.talvora.tvatmp"), so that it
// is recognised as ours and never taken for a user's file. Only the holder of the
// archive's lock (archive_lock) writes it, so one name per archive suffices.
//
// A process that is killed while writing cannot remove its temporary file. Whoever takes
// the lock next finds it there, knows that its writer is gone, and removes it.
std::filesystem::path archive_temporary_path(std::filesystem::path const& archive);

// Removes the temporary file that a killed writer left; call only while holding the
// archive's lock. Best effort: what cannot be removed makes the creation of the new
// temporary file fail.
void remove_abandoned_archive_temporary(std::filesystem::path const& archive) noexcept;

} // namespace talvora::data

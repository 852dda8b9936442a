#pragma once

#include <filesystem>

namespace talvora::data {

// The temporary file in which the new version of an archive is written. It lies in the
// archive's folder, hidden and named after it (".report.pdf.talvora.tvatmp"), so that it
// is recognised as ours and never taken for a user's file. Only the holder of the
// archive's lock (archive_lock) writes it, so one name per archive suffices.
//
// A process that is killed while writing cannot remove its temporary file. Whoever takes
// the lock next finds it there when creating its own, knows that its writer is gone, and
// replaces it (replacement_file).
std::filesystem::path archive_temporary_path(std::filesystem::path const& archive);

} // namespace talvora::data

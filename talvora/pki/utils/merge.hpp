#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace talvora::pki {

// Where a merge reports its progress; a GUI plugs its progress dialog in here.
class merge_progress {
public:
    virtual ~merge_progress() = default;
    // `processed` of `total` sources are done, the last being `source`. Returns false to
    // cancel the merge: what was copied so far is still kept.
    virtual bool report(std::size_t processed, std::size_t total, std::wstring const& source) = 0;
};

// What a merge did with one source.
enum class merge_outcome {
    merged,         // it qualified; its entries are in the target now
    not_qualified,  // its signatures and timestamps prove nothing about the target
    damaged,        // it cannot be read to its end (`error` and `detail` say why)
    missing,        // there is no such file
    not_regular,    // it is a folder, a named pipe, a device or a socket
    not_an_archive, // its name does not end in ".talvora"
};

struct merged_source {
    std::filesystem::path source;
    merge_outcome outcome = merge_outcome::not_qualified;
    std::size_t entries_added = 0;
    std::size_t entries_present = 0; // identical entries the target held already
    std::wstring error;
    std::wstring detail;
};

// Copies into the archive of `target` every entry of each source archive whose signatures
// or timestamps prove something about `target` itself: a source qualifies when all of its
// signature results are valid and there is one, or the same holds for its timestamps.
// Entries are copied as they are stored (name, time, compressed bytes); an entry identical
// to one the target holds already (same name, time and bytes) is not copied again, so
// merging the same source twice adds nothing. The target archive is written once, at the
// end; an error while copying leaves it as it was and is raised.
//
// Tells, source by source in the order given, what became of each; a cancel leaves out
// the sources after it.
std::vector<merged_source> merge_to(std::filesystem::path const& target,
                                    std::vector<std::filesystem::path> const& sources,
                                    merge_progress* progress = nullptr);

} // namespace talvora::pki

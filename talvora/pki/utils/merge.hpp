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

// Copies into the archive of `target` every entry of each source archive whose signatures
// or timestamps prove something about `target` itself: a source qualifies when all of its
// signature results are valid and there is one, or the same holds for its timestamps.
// Sources that do not end in ".talvora" or do not exist are skipped. The target archive is
// written once, at the end; an error while copying leaves it as it was.
void merge_to(std::filesystem::path const& target,
              std::vector<std::filesystem::path> const& sources,
              merge_progress* progress = nullptr);

} // namespace talvora::pki

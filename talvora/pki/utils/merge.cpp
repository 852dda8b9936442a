#include "talvora/pki/utils/merge.hpp"

#include "talvora/data/archive.hpp"
#include "talvora/data/file.hpp"
#include "talvora/pki/utils/file_verifier.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <array>

namespace talvora::pki {
namespace {

constexpr std::string_view archive_extension = ".talvora";

// The first ".talvora" of the path stands at its end.
bool names_an_archive(std::filesystem::path const& source) {
    auto const text = source.string();
    auto const first = text.find(archive_extension);
    return first != std::string::npos && first + archive_extension.size() == text.size();
}

template <typename Results>
bool all_valid(Results const& results) {
    return !results.empty() &&
           std::ranges::all_of(results, [](auto const& result) { return result->valid; });
}

bool qualifies(file_verification_results const& results) {
    return all_valid(results.signatures) || all_valid(results.timestamps);
}

void copy_entries(std::filesystem::path const& source, data::archive& target) {
    data::archive_input input{source};
    std::array<std::uint8_t, data::max_read_chunk> buffer{};
    while (input.next_entry()) {
        auto output = target.create_entry_like(input.entry());
        while (std::size_t const got = input.read(buffer)) {
            output.write({buffer.data(), got});
        }
    }
}

} // namespace

void merge_to(std::filesystem::path const& target,
              std::vector<std::filesystem::path> const& sources, merge_progress* progress) {
    auto const verifier = make_file_verifier();
    auto archive_path = target;
    archive_path += archive_extension;
    data::archive merged{archive_path, true};

    std::size_t processed = 0;
    for (auto const& source : sources) {
        std::error_code ignored;
        bool const candidate =
            names_an_archive(source) && std::filesystem::is_regular_file(source, ignored);
        file_verification_results results;
        if (candidate) {
            verifier(target, results, true, source);
        }
        ++processed;
        bool const go_on =
            progress == nullptr ||
            progress->report(processed, sources.size(),
                             text::utf8_to_wide_lenient(source.filename().string()));
        if (candidate && qualifies(results)) {
            copy_entries(source, merged);
        }
        if (!go_on) {
            break;
        }
    }
    merged.commit();
}

} // namespace talvora::pki

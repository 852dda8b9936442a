#include "cli/documents.hpp"

#include "talvora/data/file.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace talvora::cli {
namespace {

// The name first: most names are documents, and looking at the file costs a system call.
bool is_companion(std::filesystem::path const& path) {
    auto const extension = path.extension().string();
    if (std::ranges::find(companion_extensions, extension) == std::end(companion_extensions)) {
        return false;
    }
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// The names as plain strings: a path object keeps its parts besides, several times the
// memory over a folder of a hundred thousand documents and their archives. Within one
// folder the strings sort as the paths would.
std::vector<std::string> files_in(std::filesystem::path const& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it{folder, error}, end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored)) {
            files.push_back(it->path().native());
        }
    }
    std::ranges::sort(files);
    return files;
}

} // namespace

std::filesystem::path document_for(std::filesystem::path const& given) {
    auto document = given;
    while (is_companion(document)) {
        document.replace_extension();
    }
    return document;
}

std::vector<std::filesystem::path> documents_from(std::vector<std::string> const& arguments) {
    std::vector<std::filesystem::path> documents;
    // By the name's identity (its folder's and its own), so that "a" and "link-to-here/a"
    // are one document with one archive; by the path where the folder is not there.
    std::set<data::name_identity> seen;
    std::set<std::filesystem::path> seen_paths;
    // `folder` is the identity of a name in the folder listed, when `path` came from a
    // listing: every name there shares the folder's part, which is looked at once.
    auto const add = [&](std::filesystem::path const& path,
                         std::optional<data::name_identity> const& folder) {
        auto document = document_for(path);
        auto identity = folder;
        if (identity) {
            identity->name = document.filename().native();
        } else {
            identity = data::identity_of_name(document);
        }
        bool const fresh =
            identity ? seen.insert(*identity).second : seen_paths.insert(document).second;
        if (fresh) {
            documents.push_back(std::move(document));
        }
    };
    for (auto const& argument : arguments) {
        std::filesystem::path const path{argument};
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            auto const files = files_in(path);
            auto const folder =
                files.empty() ? std::nullopt : data::identity_of_name(files.front());
            for (auto const& file : files) {
                add(std::filesystem::path{file}, folder);
            }
        } else {
            add(path, std::nullopt);
        }
    }
    return documents;
}

} // namespace talvora::cli

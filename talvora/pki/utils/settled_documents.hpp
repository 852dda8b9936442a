#pragma once

#include "talvora/data/archive_commit_group.hpp"
#include "talvora/data/archive_names.hpp"

#include <exception>
#include <filesystem>
#include <vector>

namespace talvora::pki {

// What became of the work on a document of a batch whose archives are put in place
// together: done and on disk, or lost with the archive that could not be put in place
// (`failure`), which then stays as it was.
struct settled_document {
    std::filesystem::path document;
    std::exception_ptr failure;
};

// The documents whose archives `group` put in place, or failed to, since it was last asked.
inline std::vector<settled_document> settled_documents(data::archive_commit_group& group) {
    std::vector<settled_document> documents;
    for (auto& [archive, failure] : group.take_settled()) {
        documents.push_back({data::document_of_archive(archive), std::move(failure)});
    }
    return documents;
}

} // namespace talvora::pki

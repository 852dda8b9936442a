/*
 * Derives archive paths from document paths and back by appending or stripping archive_extension,
 * and builds archive entry names from an owner, a document name and an extension.
 */
#include "talvora/data/archive_names.hpp"

#include "talvora/utils/environment.hpp"
#include "talvora/utils/utf.hpp"

namespace talvora::data {

std::filesystem::path archive_path_for(std::filesystem::path const& document) {
    // The extension is appended to the whole path as UTF-8 bytes, after any extension the document
    // already has, rather than replacing it.
    return std::filesystem::path{document.native() + utils::wide_to_utf8(archive_extension)};
}

std::filesystem::path document_of_archive(std::filesystem::path const& archive) {
    auto const suffix = utils::wide_to_utf8(archive_extension);
    auto const& text = archive.native();
    // A path that lacks the suffix comes back unchanged.
    if (!text.ends_with(suffix)) {
        return archive;
    }
    return std::filesystem::path{text.substr(0, text.size() - suffix.size())};
}

std::wstring document_name(std::filesystem::path const& document) {
    return utils::utf8_to_wide(document.filename().native());
}

std::wstring entry_name(std::wstring_view owner, std::wstring_view document_name,
                        std::wstring_view extension) {
    std::wstring name;
    name.reserve(owner.size() + 1 + document_name.size() + extension.size());
    // The dot is always written, so an empty owner gives a name that starts with a dot, which
    // archive_entry_matcher reads as having no owner.
    name.append(owner).append(L".").append(document_name).append(extension);
    return name;
}

std::wstring hash_owner() {
    // USERNAME is tried before USER; the result is empty when neither gives a value.
    for (std::wstring_view const variable : {L"USERNAME", L"USER"}) {
        if (auto owner = utils::environment_variable_or_empty(variable); !owner.empty()) {
            return owner;
        }
    }
    return {};
}

} // namespace talvora::data

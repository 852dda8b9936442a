#pragma once

#include "talvora/octet_buffer.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/utils/metadata_getters.hpp"

#include <filesystem>
#include <span>
#include <utility>

namespace talvora::pki {

// Writes one hash entry for a document into its archive: the entry
// owner + "." + name + ".tvahsh" holding the length-prefixed pair (metadata, SHA-1 of the
// document's bytes followed by the metadata). The owner is the user's name
// (data::hash_owner). Every failure is raised; the archive then stays as it was.
void hash_into_archive(csp const& context, std::filesystem::path const& document,
                       std::span<std::uint8_t const> metadata);

// The hashing operation of a batch: made once with the batch's context, called once per
// document.
template <typename MetadataGetter>
class archive_hasher_templ {
public:
    explicit archive_hasher_templ(csp context, MetadataGetter metadata = {})
        : context_{std::move(context)}, metadata_{std::move(metadata)} {}

    void operator()(std::filesystem::path const& document) const {
        octet_buffer const metadata = metadata_();
        hash_into_archive(context_, document, metadata.span());
    }

private:
    csp context_;
    MetadataGetter metadata_;
};

} // namespace talvora::pki

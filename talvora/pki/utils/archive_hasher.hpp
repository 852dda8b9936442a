#pragma once

#include "talvora/data/archive_commit_group.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/utils/metadata_getters.hpp"
#include "talvora/pki/utils/settled_documents.hpp"

#include <filesystem>
#include <memory>
#include <span>
#include <utility>

namespace talvora::pki {

// Writes one hash entry for a document into its archive: the entry
// owner + "." + name + ".tvahsh" holding the length-prefixed pair (metadata, SHA-1 of the
// document's bytes followed by the metadata). The owner is the user's name
// (data::hash_owner). The archive is put in place at once, or with the other archives of
// `group` when one is given. Every failure is raised; the archive then stays as it was.
void hash_into_archive(csp const& context, std::filesystem::path const& document,
                       std::span<std::uint8_t const> metadata,
                       data::archive_commit_group* group = nullptr);

// The hashing operation of a batch: made once with the batch's context, called once per
// document. The archives of the batch are put in place together (data::archive_commit_group):
// `finish` ends the batch and reports a failure to put them in place; an operation that goes
// away unfinished (an error or a cancel cut the batch short) still puts in place what it
// completed.
template <typename MetadataGetter>
class archive_hasher_templ {
public:
    explicit archive_hasher_templ(csp context, MetadataGetter metadata = {})
        : context_{std::move(context)}, metadata_{std::move(metadata)},
          group_{std::make_shared<data::archive_commit_group>()} {}

    void operator()(std::filesystem::path const& document) const {
        octet_buffer const metadata = metadata_();
        hash_into_archive(context_, document, metadata.span(), group_.get());
    }

    // A document is done only once its archive is in place: these are the documents whose
    // archives were put in place, or failed to be, since the last call.
    std::vector<settled_document> take_settled() const { return settled_documents(*group_); }

    // Puts the archives of the documents done so far in place. Fails with the errors of
    // data::archive_commit_group::commit; take_settled tells which documents they concern.
    void finish() const { group_->commit(); }

private:
    csp context_;
    MetadataGetter metadata_;
    std::shared_ptr<data::archive_commit_group> group_;
};

} // namespace talvora::pki

#pragma once

#include "talvora/data/archive_commit_group.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/utils/metadata_getters.hpp"
#include "talvora/pki/utils/settled_documents.hpp"
#include "talvora/pki/utils/signing_ahead.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace talvora::pki {

// Signs a document into its archive. With O the certificate's e-mail name (possibly empty)
// and N the document's name, one update of the archive adds, in this order:
//   O + "." + N + ".tvasig"   the length-prefixed pair (metadata, signature), the signature
//                             least significant byte first as `sign` gives it;
//   O + ".cer"                the certificate, DER;
//   O + "." + N + ".tvap1s"   the signature with its bytes reversed: the big-endian
//                             PKCS#1 v1.5 value other software expects.
// The signature covers SHA-1 of the document's bytes followed by the metadata. The three
// entries are committed together or not at all: at once, or with the other archives of
// `group` when one is given.
// `owner` is the e-mail name of the signer's certificate and `certificate` its encoding.
void sign_into_archive(csp const& context, std::wstring const& owner,
                       octet_buffer const& certificate, std::filesystem::path const& document,
                       std::span<std::uint8_t const> metadata,
                       data::archive_commit_group* group = nullptr);

// The two halves of sign_into_archive. The signature (least significant byte first) of SHA-1
// of the document's bytes followed by the metadata; safe to call from several threads with
// one context whose key is kept in a file.
octet_buffer document_signature(csp const& context, std::filesystem::path const& document,
                                std::span<std::uint8_t const> metadata);
// The same with a signer the calling thread keeps for its documents.
octet_buffer document_signature(hash_signer& signer, csp const& context,
                                std::filesystem::path const& document,
                                std::span<std::uint8_t const> metadata);
// The archive update for a signature made by document_signature.
void write_signature(std::wstring const& owner, octet_buffer const& certificate,
                     std::filesystem::path const& document, std::span<std::uint8_t const> metadata,
                     octet_buffer signature, data::archive_commit_group* group = nullptr);

// The signing operation of a batch: made once with the signer's certificate, whose key is
// taken at once (its passphrase is asked for if needed), called once per document. A
// certificate whose private key the user does not have gives a context that can only
// verify; signing then fails with "Error signing hash". The archives of the batch are put
// in place together (data::archive_commit_group): `finish` ends the batch and reports a
// failure to put them in place; an operation that goes away unfinished (an error or a
// cancel cut the batch short) still puts in place what it completed.
// A batch told its documents in advance (`sign_ahead`) hashes and signs them on worker
// threads, one per processor, while the batch's thread writes the archives in order.
template <typename MetadataGetter>
class archive_signer_templ {
public:
    explicit archive_signer_templ(certificate const& signer, MetadataGetter metadata = {})
        : context_{signer.context(false, false)}, owner_{signer.name(name_kind::email)},
          certificate_{signer.encoded()}, metadata_{std::move(metadata)},
          group_{std::make_shared<data::archive_commit_group>()} {}

    void operator()(std::filesystem::path const& document) const {
        octet_buffer const metadata = metadata_();
        auto signature = ahead_ ? ahead_->take(document) : std::nullopt;
        if (!signature) {
            signature = document_signature(context_, document, metadata.span());
        }
        write_signature(owner_, certificate_, document, metadata.span(), std::move(*signature),
                        group_.get());
    }

    // The documents the batch will sign, in order: with more than one thread and a key kept
    // in a file (a token signs one hash at a time), their signatures are made ahead on
    // `threads` worker threads. The metadata must then be the same for every document.
    void sign_ahead(std::vector<std::filesystem::path> documents,
                    std::size_t threads = signing_threads()) {
        if (threads < 2 || documents.size() < 2 || !signs_in_parallel(context_)) {
            return;
        }
        ahead_ = std::make_unique<signing_ahead>(
            std::move(documents),
            [context = context_, metadata = std::make_shared<octet_buffer const>(metadata_())] {
                return [context, metadata,
                        signer = std::make_shared<hash_signer>()](auto const& document) {
                    return document_signature(*signer, context, document, metadata->span());
                };
            },
            threads, 64 * threads);
    }

    // A document is done only once its archive is in place: these are the documents whose
    // archives were put in place, or failed to be, since the last call.
    std::vector<settled_document> take_settled() const { return settled_documents(*group_); }

    // Puts the archives of the documents done so far in place. Fails with the errors of
    // data::archive_commit_group::commit; take_settled tells which documents they concern.
    void finish() const { group_->commit(); }

private:
    csp context_;
    std::wstring owner_;
    octet_buffer certificate_;
    MetadataGetter metadata_;
    std::shared_ptr<data::archive_commit_group> group_;
    std::unique_ptr<signing_ahead> ahead_;
};

} // namespace talvora::pki

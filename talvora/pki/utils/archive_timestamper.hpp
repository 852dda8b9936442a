#pragma once

#include "talvora/data/archive_commit_group.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/timestamp_client.hpp"
#include "talvora/pki/utils/metadata_getters.hpp"
#include "talvora/pki/utils/settled_documents.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Timestamping documents into their evidence archives. Each operation is made once per
// batch with the authority's URL (its HTTP session and connection open then and serve the
// whole batch) and called once per document. A document's entries are written in one
// archive update: a failure (the authority unreachable, an HTTP error, a reply that cannot
// be read to its end or that is no valid answer to the request) leaves the archive as it
// was. A well-formed reply that grants nothing is stored as it came, so that verification
// shows its status, and then raised as "Timestamp Authority response failure": an operation
// succeeds exactly when verification will count the timestamp it stored.
namespace talvora::pki {

// Writes N + ".tvatsp": the authority's reply for SHA-1 of the document's bytes. The
// archives of granted timestamps are put in place together, as archive_hasher_templ's are
// (`take_settled` and `finish` mean the same); one that stores a refusal is put in place
// at once, before the refusal is raised.
class archive_timestamper {
public:
    explicit archive_timestamper(std::wstring_view tsa_url,
                                 std::optional<certificate> client_certificate = {});

    void operator()(std::filesystem::path const& document) const;

    std::vector<settled_document> take_settled() const { return settled_documents(*group_); }
    void finish() const { group_->commit(); }

    timestamp_client& client() noexcept { return *client_; }

private:
    std::shared_ptr<timestamp_client> client_;
    std::shared_ptr<data::archive_commit_group> group_;
};

// Signs a document with its metadata M and timestamps that signature in one archive update.
// With O the signer certificate's e-mail name and N the document's name it adds, in this
// order:
//   O + "." + N + ".tvasigtsp"  the length-prefixed pair (B, reply), B being the pair
//                               (M, S) a signature entry holds and the reply the
//                               authority's for SHA-1 of the document's bytes, then B;
//   O + ".cer"                  the certificate, DER;
//   O + "." + N + ".tvap1s"     S with its bytes reversed.
// The signature S covers SHA-1 of the document's bytes followed by M; signing fails before
// any request is sent.
void sign_and_timestamp_into_archive(csp const& context, std::wstring const& owner,
                                     octet_buffer const& certificate,
                                     timestamp_client const& client,
                                     std::filesystem::path const& document,
                                     std::span<std::uint8_t const> metadata);

template <typename MetadataGetter>
class archive_signer_and_timestamper_templ {
public:
    // The signer's key is taken at once (its passphrase is asked for if needed).
    archive_signer_and_timestamper_templ(certificate const& signer, MetadataGetter metadata,
                                         std::wstring_view tsa_url,
                                         std::optional<certificate> client_certificate = {})
        : context_{signer.context(false, false)}, owner_{signer.name(name_kind::email)},
          certificate_{signer.encoded()}, metadata_{std::move(metadata)},
          client_{std::make_shared<timestamp_client>(tsa_url, std::move(client_certificate))} {}

    void operator()(std::filesystem::path const& document) const {
        octet_buffer const metadata = metadata_();
        sign_and_timestamp_into_archive(context_, owner_, certificate_, *client_, document,
                                        metadata.span());
    }

    timestamp_client& client() noexcept { return *client_; }

private:
    csp context_;
    std::wstring owner_;
    octet_buffer certificate_;
    MetadataGetter metadata_;
    std::shared_ptr<timestamp_client> client_;
};

} // namespace talvora::pki

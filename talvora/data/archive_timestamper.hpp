#pragma once

#include "talvora/octet_buffer.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/timestamp_client.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

// Timestamping documents into their evidence archives. Each operation is made once per
// batch with the authority's URL (its HTTP session and connection open then and serve the
// whole batch) and called once per document. A document's entries are written in one
// archive update: a failure (the authority unreachable, an HTTP error, a reply that cannot
// be read to its end) leaves the archive as it was. The reply is stored as it comes, and
// is judged only when the document is verified.
namespace talvora::data {

// Writes N + ".tvatsp": the authority's reply for SHA-1(document).
class archive_timestamper {
public:
    archive_timestamper(std::wstring_view tsa_url,
                        std::optional<pki::certificate> client_certificate = {});

    void operator()(std::filesystem::path const& document) const;

    pki::timestamp_client& client() noexcept { return *client_; }

private:
    std::shared_ptr<pki::timestamp_client> client_;
};

// The metadata a signature covers: none, or the one document of the batch.
struct empty_metadata_getter {
    octet_buffer operator()() const { return {}; }
};
struct shared_metadata_getter {
    octet_buffer metadata;
    octet_buffer operator()() const { return metadata; }
};

// Signs a document with its metadata M and timestamps that signature in one step. With O
// the signer certificate's e-mail name and N the document name it writes, in this order:
// O.N.tvasigtsp, the pair (B, reply) where B is the pair (M, S) and the reply is for
// SHA-1(document, then B); O.cer, the certificate; O.N.tvap1s, S reversed.
void sign_and_timestamp(pki::certificate const& signer, pki::csp const& context,
                        octet_buffer const& metadata, pki::timestamp_client const& client,
                        std::filesystem::path const& document);

template <typename MetadataGetter>
class archive_signer_and_timestamper_templ {
public:
    // `context` holds the signer's private key (certificate::context).
    archive_signer_and_timestamper_templ(pki::certificate signer, pki::csp context,
                                         MetadataGetter metadata, std::wstring_view tsa_url,
                                         std::optional<pki::certificate> client_certificate = {})
        : signer_{std::move(signer)}, context_{std::move(context)}, metadata_{std::move(metadata)},
          client_{std::make_shared<pki::timestamp_client>(tsa_url, std::move(client_certificate))} {
    }

    void operator()(std::filesystem::path const& document) const {
        sign_and_timestamp(signer_, context_, metadata_(), *client_, document);
    }

    pki::timestamp_client& client() noexcept { return *client_; }

private:
    pki::certificate signer_;
    pki::csp context_;
    MetadataGetter metadata_;
    std::shared_ptr<pki::timestamp_client> client_;
};

} // namespace talvora::data

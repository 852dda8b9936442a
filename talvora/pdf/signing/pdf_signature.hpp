#pragma once

#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/cms_signature.hpp"
#include "talvora/pki/timestamp_client.hpp"

#include <optional>
#include <string_view>

namespace talvora::pdf::signing {

// The signature's digest, who signs and the chain sent along are those of any detached CMS
// signature.
using pki::certificate_chain;
using pki::signature_digest;
using pki::signing_identity;

// A running digest of the signed bytes; copies are independent, so the file's share is
// hashed once and each attempt continues from a copy.
class signed_bytes_digest {
public:
    explicit signed_bytes_digest(signature_digest digest);
    signed_bytes_digest(signed_bytes_digest const& other);
    signed_bytes_digest& operator=(signed_bytes_digest const&) = delete;

    void add(std::span<std::uint8_t const> bytes);
    void add(std::string_view bytes);
    octet_buffer finish();
    signature_digest digest() const noexcept { return digest_; }

private:
    signature_digest digest_;
    detail::evp_md_ctx_ptr context_;
};

// A detached CMS signature over the bytes whose digest is `content_digest`, with the signing
// time as signed attribute and, with an authority, its timestamp token over the signature
// value as unsigned attribute. Nothing when it is longer than `max_size` bytes.
std::optional<octet_buffer> create_signature(signing_identity const& signer,
                                             signature_digest digest,
                                             octet_buffer const& content_digest,
                                             pki::timestamp_client const* authority,
                                             std::size_t max_size);

} // namespace talvora::pdf::signing

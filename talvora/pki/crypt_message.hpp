#pragma once

#include "talvora/octet_buffer.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/csp.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <openssl/cms.h>

namespace talvora::pki {

using crypto_message_holder = std::shared_ptr<CMS_ContentInfo>;

// How the bytes handed to `crypto_message::open` are framed.
inline constexpr std::uint32_t cmsg_detached_flag = 4;
inline constexpr std::uint32_t cmsg_signed = 2;

// Parameters that can be read from a message.
inline constexpr std::uint32_t cmsg_encrypted_digest = 27;
inline constexpr std::uint32_t cmsg_encoded_message = 29;

// A CMS signed-data message (a timestamp token, a detached document signature).
class crypto_message {
public:
    // With type cmsg_signed the bytes are a SignedData without its ContentInfo wrapper (as
    // a timestamp token carries it); otherwise they are a whole ContentInfo. "Error opening
    // encoded message".
    static crypto_message open(std::span<std::uint8_t const> bytes, std::uint32_t flags,
                               std::uint32_t type);

    // A SignedData without its ContentInfo wrapper, opened only to check its signer: the
    // certificates it carries are taken with certificate::from_der, which a batch meeting
    // the same ones again and again pays for once, and the rest is decoded without them.
    // Verdicts are those of `open`. Such a message takes no attributes and is not encoded
    // again (both raise their error with invalid_parameter).
    static crypto_message open_to_verify(std::span<std::uint8_t const> signed_data);

    // Verifies the first signer's signature. With `trusted_only` its certificate must be
    // one of `stores`; otherwise it may also come from the message. The certificate chain
    // is not judged here. "Error verifying message signature"; the message stays usable.
    void verify_signer(std::vector<cert_store> const& stores, bool trusted_only) const;

    // The first signer's certificate, taken from the certificates the message carries, else
    // from `also_in`. "Error verifying message signature" when none matches.
    certificate signer_certificate(std::vector<cert_store> const& also_in = {}) const;

    // A store holding every certificate carried in the message.
    cert_store message_certificates() const;

    // The signature value of a signer (cmsg_encrypted_digest) or the message encoded again
    // in the form it was opened in (cmsg_encoded_message). "Error querying crypto message
    // parameter".
    octet_buffer parameter(std::uint32_t type, std::uint32_t index) const;

    // Adds a DER-encoded Attribute to a signer's unsigned attributes. "Error adding
    // unauthenticated message attribute".
    void add_unauthenticated_attribute(std::uint32_t signer_index,
                                       std::span<std::uint8_t const> attribute);

    octet_buffer const& encoded() const noexcept { return encoded_; }

private:
    crypto_message(crypto_message_holder message, octet_buffer encoded, bool bare,
                   std::optional<std::vector<certificate>> carried = std::nullopt)
        : message_{std::move(message)}, encoded_{std::move(encoded)}, bare_{bare},
          carried_apart_{std::move(carried)} {}

    CMS_SignerInfo* signer(std::uint32_t index, std::wstring const& failure) const;
    void require_whole(std::wstring const& failure) const;

    crypto_message_holder message_;
    octet_buffer encoded_;
    bool bare_; // opened from a SignedData without ContentInfo
    // The certificates the message carries, when they were taken out of `message_`.
    std::optional<std::vector<certificate>> carried_apart_;
};

// The users' stores in the order signers are looked up: "TRUST", "CA", "ROOT", "MY".
std::vector<cert_store> signer_lookup_stores();

// The dotted object identifier of the hash's algorithm. "Error querying algorithm info".
std::string algorithm_oid(hash const& h);

} // namespace talvora::pki

#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/timestamp_client.hpp"

#include <vector>

// Detached CMS signatures made with a certificate's key, and their timestamps: what PDF
// signatures and code signatures are made of.
namespace talvora::pki {

// The digest of a signature (and of its timestamp's imprint). SHA-1 is what older readers
// understand; SHA-256 for validators that no longer accept SHA-1.
enum class signature_digest { sha1, sha256 };

// The hash algorithm of a digest.
hash_algorithm hash_algorithm_of(signature_digest digest);

// Who signs: the certificate, a context that holds its unlocked private key, and the
// certificates sent along (the signer's chain, signer first, at most 32).
struct signing_identity {
    certificate cert;
    csp key;
    std::vector<certificate> chain;
};

// The signer's chain as the user's stores give it: the certificate, then each issuer found
// in the stores, up to a self-signed one; at most 32 certificates.
std::vector<certificate> certificate_chain(certificate const& cert);

// What a failure while making a signature is reported as.
struct cms_signature_messages {
    localisation::catalogue_message creating;       // the message itself
    localisation::catalogue_message signing_time;   // its signing-time attribute
    localisation::catalogue_message timestamp_attr; // the attribute holding the token
};

// A detached CMS signed-data message (DER) over bytes whose digest is `content_digest`: the
// signer's certificate and chain, and as signed attributes the content type, the digest and
// the signing time.
octet_buffer detached_signature(signing_identity const& signer, signature_digest digest,
                                octet_buffer const& content_digest,
                                cms_signature_messages const& messages);

// The signature with the authority's timestamp token over its signature value (imprint
// made with `digest`) added as the signer's unsigned attribute id-aa-timeStampToken. Raises
// the authority's errors; a reply that does not grant a timestamp raises "Timestamp
// Authority response failure".
octet_buffer with_timestamp(octet_buffer const& signature, signature_digest digest,
                            timestamp_client const& authority,
                            cms_signature_messages const& messages);

} // namespace talvora::pki

#pragma once

// The timestamp reply (RFC 3161) and the parts of CMS (RFC 5652) its token uses.

#include "talvora/asn1/base_types/bit_string.hpp"
#include "talvora/asn1/base_types/boolean.hpp"
#include "talvora/asn1/base_types/integer.hpp"
#include "talvora/asn1/base_types/object_identifier.hpp"
#include "talvora/asn1/base_types/string_utils.hpp"
#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/pkix.hpp"
#include "talvora/asn1/type_system.hpp"
#include "talvora/octet_buffer.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvora::asn1 {

// MessageImprint ::= SEQUENCE  {
//      hashAlgorithm                AlgorithmIdentifier,
//      hashedMessage                OCTET STRING  }
struct message_imprint {
    algorithm_identifier hash_algorithm;
    octet_buffer hashed_message;

    friend bool operator==(message_imprint const&, message_imprint const&) = default;
};

using message_imprint_syntax =
    sequence<message_imprint,
             required<&message_imprint::hash_algorithm, algorithm_identifier_syntax>,
             required<&message_imprint::hashed_message, octet_string>>;

// Accuracy ::= SEQUENCE {
//      seconds        INTEGER              OPTIONAL,
//      millis     [0] INTEGER  (1..999)    OPTIONAL,
//      micros     [1] INTEGER  (1..999)    OPTIONAL  }
struct accuracy {
    std::optional<std::int32_t> seconds;
    std::optional<std::int32_t> millis;
    std::optional<std::int32_t> micros;

    friend bool operator==(accuracy const&, accuracy const&) = default;
};

using accuracy_syntax = sequence<accuracy, optional_member<&accuracy::seconds, integer>,
                                 optional_member<&accuracy::millis, implicit_tag<0, integer>>,
                                 optional_member<&accuracy::micros, implicit_tag<1, integer>>>;

// TSTInfo ::= SEQUENCE  {
//      version                      INTEGER  { v1(1) },
//      policy                       TSAPolicyId,
//      messageImprint               MessageImprint,
//      serialNumber                 INTEGER,
//      genTime                      GeneralizedTime,
//      accuracy                     Accuracy                 OPTIONAL,
//      ordering                     BOOLEAN             DEFAULT FALSE,
//      nonce                        INTEGER                  OPTIONAL,
//      tsa                          [0] GeneralName          OPTIONAL,
//      extensions                   [1] IMPLICIT Extensions  OPTIONAL  }
//
// serialNumber keeps the low 32 bits of the number; the nonce keeps its octets as sent.
// extensions are not interpreted: whatever element follows is kept raw.
struct tst_info {
    std::int32_t version = 0;
    object_identifier policy;
    asn1::message_imprint message_imprint;
    std::int32_t serial_number = 0;
    std::wstring gen_time;
    std::optional<asn1::accuracy> accuracy;
    bool ordering = false;
    std::optional<octet_buffer> nonce;
    std::optional<general_name> tsa;
    std::optional<any_element> extensions;

    friend bool operator==(tst_info const&, tst_info const&) = default;
};

using tst_info_syntax = sequence<
    tst_info, required<&tst_info::version, integer>, required<&tst_info::policy, object_identifier>,
    required<&tst_info::message_imprint, message_imprint_syntax>,
    required<&tst_info::serial_number, integer>, required<&tst_info::gen_time, generalized_time>,
    optional_member<&tst_info::accuracy, accuracy_syntax>,
    default_member<&tst_info::ordering, boolean, false>,
    optional_member<&tst_info::nonce, integer_octets>,
    optional_member<&tst_info::tsa, explicit_tag<0, general_name_syntax>>,
    optional_member<&tst_info::extensions, any_element>>;

// EncapsulatedContentInfo ::= SEQUENCE {
//      eContentType ContentType,
//      eContent [0] EXPLICIT OCTET STRING OPTIONAL }
//
// In a timestamp token eContent is a TSTInfo and must be present.
struct encapsulated_content_info {
    object_identifier e_content_type;
    contained_value<tst_info> e_content;

    friend bool operator==(encapsulated_content_info const&,
                           encapsulated_content_info const&) = default;
};

using encapsulated_content_info_syntax =
    sequence<encapsulated_content_info,
             required<&encapsulated_content_info::e_content_type, object_identifier>,
             required<&encapsulated_content_info::e_content,
                      explicit_tag<0, octet_string_containing<tst_info_syntax>>>>;

// SignedData ::= SEQUENCE {
//      version CMSVersion,
//      digestAlgorithms DigestAlgorithmIdentifiers,
//      encapContentInfo EncapsulatedContentInfo,
//      certificates [0] IMPLICIT CertificateSet OPTIONAL,
//      crls [1] IMPLICIT RevocationInfoChoices OPTIONAL,
//      signerInfos SignerInfos }
//
// Only the members up to encapContentInfo are decoded; the signature and certificates are
// checked from the SignedData's own encoding, which content_info keeps.
struct signed_data {
    std::int32_t version = 0;
    std::vector<algorithm_identifier> digest_algorithms;
    encapsulated_content_info encap_content_info;

    friend bool operator==(signed_data const&, signed_data const&) = default;
};

using signed_data_syntax =
    sequence<signed_data, required<&signed_data::version, integer>,
             required<&signed_data::digest_algorithms, set_of<algorithm_identifier_syntax>>,
             required<&signed_data::encap_content_info, encapsulated_content_info_syntax>>;

// ContentInfo ::= SEQUENCE {
//      contentType ContentType,
//      content [0] EXPLICIT ANY DEFINED BY contentType }
//
// TimeStampToken ::= ContentInfo, whose content is a SignedData. `content.element.contents`
// is the exact encoding of that SignedData.
struct content_info {
    object_identifier content_type;
    captured_value<signed_data> content;

    friend bool operator==(content_info const&, content_info const&) = default;
};

using content_info_syntax =
    sequence<content_info, required<&content_info::content_type, object_identifier>,
             captured_content<&content_info::content, explicit_tag<0, signed_data_syntax>>>;

// PKIStatusInfo ::= SEQUENCE {
//      status        PKIStatus,
//      statusString  PKIFreeText     OPTIONAL,
//      failInfo      PKIFailureInfo  OPTIONAL  }
//
// PKIFreeText ::= SEQUENCE SIZE (1..MAX) OF UTF8String
struct pki_status_info {
    std::int32_t status = 0;
    std::optional<std::vector<std::wstring>> status_string;
    std::optional<bit_string> fail_info;

    friend bool operator==(pki_status_info const&, pki_status_info const&) = default;
};

using pki_status_info_syntax =
    sequence<pki_status_info, required<&pki_status_info::status, integer>,
             optional_member<&pki_status_info::status_string, sequence_of<utf8_string>>,
             optional_member<&pki_status_info::fail_info, bit_string>>;

// PKIStatus values.
namespace pki_status {
inline constexpr std::int32_t granted = 0;
inline constexpr std::int32_t granted_with_mods = 1;
inline constexpr std::int32_t rejection = 2;
inline constexpr std::int32_t waiting = 3;
inline constexpr std::int32_t revocation_warning = 4;
inline constexpr std::int32_t revocation_notification = 5;
} // namespace pki_status

// The named bits of PKIFailureInfo.
namespace pki_failure_info {
inline constexpr std::size_t bad_alg = 0;
inline constexpr std::size_t bad_request = 2;
inline constexpr std::size_t bad_data_format = 5;
inline constexpr std::size_t time_not_available = 14;
inline constexpr std::size_t unaccepted_policy = 15;
inline constexpr std::size_t unaccepted_extension = 16;
inline constexpr std::size_t add_info_not_available = 17;
inline constexpr std::size_t system_failure = 25;
} // namespace pki_failure_info

// TimeStampResp ::= SEQUENCE  {
//      status                  PKIStatusInfo,
//      timeStampToken          TimeStampToken     OPTIONAL  }
//
// Anything after the status must be the token.
struct time_stamp_resp {
    pki_status_info status;
    std::optional<content_info> time_stamp_token;

    friend bool operator==(time_stamp_resp const&, time_stamp_resp const&) = default;
};

using time_stamp_resp_syntax =
    sequence<time_stamp_resp, required<&time_stamp_resp::status, pki_status_info_syntax>,
             optional_trailing_member<&time_stamp_resp::time_stamp_token, content_info_syntax>>;

// Decodes a reply from the source's first element. Malformed input raises decoding_error;
// text that is not valid UTF-8 raises winapi_error "Error converting UTF-8 string".
time_stamp_resp decode_time_stamp_resp(byte_source& source);
time_stamp_resp decode_time_stamp_resp(octet_buffer const& reply, decoding_limits limits = {});

// Decodes a timestamp token on its own, as a signature carries it in an attribute. The same
// failures as a reply.
content_info decode_time_stamp_token(octet_buffer const& token, decoding_limits limits = {});

// id-ct-TSTInfo
inline constexpr std::array<std::uint32_t, 9> id_ct_tst_info{1, 2, 840, 113549, 1, 9, 16, 1, 4};

// Whether a decoded token declares itself what a timestamp token is (RFC 3161 2.4.2): signed
// data whose encapsulated content is a TSTInfo. The decoder reads the content as a TSTInfo
// whatever the types say, so a signed message of another kind can decode as a token; only
// one that passes this may be taken for a timestamp.
bool declares_time_stamp_token(content_info const& token);

} // namespace talvora::asn1

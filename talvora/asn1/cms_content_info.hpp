#pragma once

// The ContentInfo wrapper of CMS (RFC 5652) for contents that stay encoded: a signed message
// travels without it inside a timestamp token and is wrapped and unwrapped as it is.

#include "talvora/asn1/base_types/any_element.hpp"
#include "talvora/asn1/base_types/object_identifier.hpp"
#include "talvora/asn1/type_system.hpp"
#include "talvora/octet_buffer.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace talvora::asn1 {

// id-signedData
inline constexpr std::array<std::uint32_t, 7> id_signed_data{1, 2, 840, 113549, 1, 7, 2};

// ContentInfo ::= SEQUENCE {
//      contentType ContentType,
//      content [0] EXPLICIT ANY DEFINED BY contentType }
//
// The content is not decoded: `content.element.contents` is its exact encoding.
struct encoded_content_info {
    object_identifier content_type;
    captured_value<any_element> content;

    friend bool operator==(encoded_content_info const&, encoded_content_info const&) = default;
};

using encoded_content_info_syntax =
    sequence<encoded_content_info, required<&encoded_content_info::content_type, object_identifier>,
             captured_content<&encoded_content_info::content, explicit_tag<0, any_element>>>;

// The DER ContentInfo around an encoded content.
octet_buffer encode_content_info(std::span<std::uint32_t const> content_type,
                                 std::span<std::uint8_t const> content);

} // namespace talvora::asn1

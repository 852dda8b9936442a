#pragma once

// The certificate-profile types the timestamp structures use (RFC 5280, module
// PKIX1Explicit88 and, for GeneralName, PKIX1Implicit88 with IMPLICIT TAGS).

#include "talvora/asn1/base_types/any_element.hpp"
#include "talvora/asn1/base_types/object_identifier.hpp"
#include "talvora/asn1/base_types/octet_string.hpp"
#include "talvora/asn1/base_types/string_utils.hpp"
#include "talvora/asn1/type_system.hpp"

#include <optional>
#include <string>
#include <vector>

namespace talvora::asn1 {

// AlgorithmIdentifier  ::=  SEQUENCE  {
//      algorithm               OBJECT IDENTIFIER,
//      parameters              ANY DEFINED BY algorithm OPTIONAL  }
struct algorithm_identifier {
    object_identifier algorithm;
    std::optional<any_element> parameters;

    friend bool operator==(algorithm_identifier const&, algorithm_identifier const&) = default;
};

using algorithm_identifier_syntax =
    sequence<algorithm_identifier, required<&algorithm_identifier::algorithm, object_identifier>,
             optional_member<&algorithm_identifier::parameters, any_element>>;

// AttributeTypeAndValue ::= SEQUENCE {
//      type     AttributeType,                  -- OBJECT IDENTIFIER
//      value    AttributeValue }                -- a DirectoryString for the name attributes
struct attribute_type_and_value {
    object_identifier type;
    std::wstring value;

    friend bool operator==(attribute_type_and_value const&,
                           attribute_type_and_value const&) = default;
};

using attribute_type_and_value_syntax =
    sequence<attribute_type_and_value, required<&attribute_type_and_value::type, object_identifier>,
             required<&attribute_type_and_value::value, directory_string>>;

// RelativeDistinguishedName ::= SET SIZE (1..MAX) OF AttributeTypeAndValue
using relative_distinguished_name_syntax = set_of<attribute_type_and_value_syntax>;
using relative_distinguished_name = relative_distinguished_name_syntax::value_type;

// Name ::= CHOICE { rdnSequence  RDNSequence }
// RDNSequence ::= SEQUENCE OF RelativeDistinguishedName
using name_syntax = sequence_of<relative_distinguished_name_syntax>;
using name = name_syntax::value_type;

// GeneralName ::= CHOICE {
//      otherName                       [0]     OtherName,
//      rfc822Name                      [1]     IA5String,
//      dNSName                         [2]     IA5String,
//      x400Address                     [3]     ORAddress,
//      directoryName                   [4]     Name,
//      ediPartyName                    [5]     EDIPartyName,
//      uniformResourceIdentifier       [6]     IA5String,
//      iPAddress                       [7]     OCTET STRING,
//      registeredID                    [8]     OBJECT IDENTIFIER }
//
// The module's tags are implicit, except for directoryName: Name is itself a CHOICE, so its
// tag is explicit. otherName, x400Address and ediPartyName are not declared.
using general_name_syntax =
    choice<implicit_tag<1, ia5_string>, implicit_tag<2, ia5_string>, explicit_tag<4, name_syntax>,
           implicit_tag<6, ia5_string>, implicit_tag<7, octet_string>,
           implicit_tag<8, object_identifier>>;
using general_name = general_name_syntax::value_type;

// The alternatives of general_name, by variant index.
enum class general_name_kind : std::size_t {
    rfc822_name,
    dns_name,
    directory_name,
    uniform_resource_identifier,
    ip_address,
    registered_id,
};

inline general_name_kind kind_of(general_name const& value) {
    return static_cast<general_name_kind>(value.index());
}

} // namespace talvora::asn1

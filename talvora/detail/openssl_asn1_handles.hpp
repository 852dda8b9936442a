#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/asn1.h>

// Owners of OpenSSL's ASN.1 value objects.
namespace talvora::detail {

using asn1_enumerated_ptr = std::unique_ptr<ASN1_ENUMERATED, c_deleter<ASN1_ENUMERATED_free>>;
using asn1_integer_ptr = std::unique_ptr<ASN1_INTEGER, c_deleter<ASN1_INTEGER_free>>;
using asn1_object_ptr = std::unique_ptr<ASN1_OBJECT, c_deleter<ASN1_OBJECT_free>>;
using asn1_time_ptr = std::unique_ptr<ASN1_TIME, c_deleter<ASN1_TIME_free>>;

} // namespace talvora::detail

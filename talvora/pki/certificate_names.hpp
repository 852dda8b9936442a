#pragma once

#include "talvora/pki/certificate.hpp"

#include <string>

#include <openssl/x509v3.h>

// How each kind of certificate name is read from the X.509 fields.
namespace talvora::pki::names {

// The first of: common name, organisational unit, organisation, e-mail attribute,
// rfc822Name and dNSName of the alternative names, the first attribute of any type.
std::wstring display_name(X509_NAME const* name, GENERAL_NAMES const* alternative_names);

// The first rfc822Name of the subject alternative names, else the e-mail attribute.
std::wstring email_name(X509 const& x509);

// The user principal name (otherName 1.3.6.1.4.1.311.20.2.3) of the subject alternative names.
std::wstring upn_name(X509 const& x509);

// The subject as one line of "type=value" pairs in the order they are encoded.
std::wstring rdn_text(X509_NAME const* name);

} // namespace talvora::pki::names

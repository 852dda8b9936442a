#pragma once

#include "talvora/pki/certificate.hpp"

#include <string>
#include <vector>

// What the certificate viewer shows of a certificate, without a display.
namespace talvora::gui {

struct certificate_fact {
    std::wstring label;
    std::wstring value;
};

// Subject, issuer, validity, serial number, thumbprints and the uses of the key.
std::vector<certificate_fact> general_facts(pki::certificate const& cert);

// Every field: version, serial number, algorithms, names, validity, the public key, and
// each extension as OpenSSL prints it (a critical one says so in its label).
std::vector<certificate_fact> certificate_fields(pki::certificate const& cert);

// The chain the trust check builds, from the certificate to its root: each element's name
// and its status at `when`; where the chain breaks off, the last element says why.
std::vector<certificate_fact> chain_facts(pki::certificate const& cert, pki::time_point when);

} // namespace talvora::gui

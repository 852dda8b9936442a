#pragma once

#include "talvora/pki/certificate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/passphrase_prompt.hpp"

#include <deque>
#include <string>
#include <vector>

namespace talvora::testing {

// A passphrase prompt that answers from `answers` (declining once they run out) and keeps
// every question it was asked; the previous prompt comes back when it goes.
class answering_prompt {
public:
    answering_prompt();
    answering_prompt(answering_prompt const&) = delete;
    answering_prompt& operator=(answering_prompt const&) = delete;
    ~answering_prompt();

    std::deque<std::string> answers;
    std::vector<pki::passphrase_request> asked;

private:
    pki::passphrase_prompt previous_;
};

// Whether the context's key signs (SHA-256) and OpenSSL accepts the signature with the
// certificate's public key.
bool signs_verifiably(pki::csp const& context, pki::certificate const& cert);

} // namespace talvora::testing

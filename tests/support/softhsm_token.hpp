#pragma once

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"

#include <filesystem>
#include <map>
#include <string>

namespace talvora::testing {

// A software token in a folder of its own, set up with the token tools (softhsm2-util,
// pkcs11-tool). environment() names it and its module as the only PKCS#11 module a
// process may use: the machine's own modules and tokens stay out of the test. A process
// loads its modules once, so a test that uses the token in-process sets the environment
// before anything looks for tokens.
class softhsm_token {
public:
    static constexpr char const* label = "Test token";
    static constexpr char const* pin = "1234";

    softhsm_token();

    // Puts a certificate and its private key on the token under `id` (hexadecimal); with
    // `always_authenticate`, the token wants the PIN again for every signature.
    void put(issued const& owner, std::string const& id, bool always_authenticate = false) const;
    // A new self-signed EC (P-256) certificate with its key put on the token under `id`;
    // returns the certificate.
    pki::certificate put_ec(std::string const& common_name, std::string const& id) const;
    // Puts a certificate alone, with no key beside it.
    void put_certificate(pki::certificate const& cert, std::string const& id) const;

    // Deletes the token's folder, as pulling the token out of its reader.
    void remove() const;

    std::map<std::string, std::string> environment() const;

private:
    void write_object(std::filesystem::path const& file, char const* type, std::string const& id,
                      std::string const& extra) const;

    temp_folder folder_;
};

// The token, with this process's environment naming it while the object lives.
class process_token : public softhsm_token {
public:
    process_token();

private:
    env_guard configuration_;
    env_guard modules_;
};

} // namespace talvora::testing

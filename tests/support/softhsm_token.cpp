/*
 * Sets up a SoftHSM token in a private folder and loads objects onto it with softhsm2-util,
 * pkcs11-tool and openssl. The constructor writes a softhsm2.conf pointing at the folder's tokens
 * directory and initialises one token; every later command reaches that token through
 * SOFTHSM2_CONF. Each object is written to a file in the folder, loaded onto the token, and then
 * the file is deleted. A key and its certificate are stored under the same id. process_token also
 * sets the process environment from environment() while it lives.
 */
#include "support/softhsm_token.hpp"

#include "support/command.hpp"

#include <gtest/gtest.h>
#include <openssl/x509.h>

namespace talvora::testing {
namespace {

// Given a null pointer, i2d_PrivateKey allocates the DER buffer itself; the bytes are copied into
// a string, and the buffer is freed with OPENSSL_free.
std::string key_der(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    int const length = i2d_PrivateKey(key, &der);
    std::string bytes(reinterpret_cast<char const*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// stderr is merged so a failure shows the tool's own message. ASSERT_EQ in a void helper returns
// only from this helper, so the caller carries on after a failed command while the test is marked
// failed.
void expect_success(std::string const& command_line) {
    auto const result = run_command(command_line + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << command_line << "\n" << result.output;
}

} // namespace

softhsm_token::softhsm_token() {
    std::filesystem::create_directory(folder_ / "tokens");
    folder_.write("softhsm2.conf", "directories.tokendir = " + (folder_ / "tokens").string() +
                                       "\nobjectstore.backend = file\nlog.level = ERROR\n");
    // --free initialises the token in the first free slot.
    expect_success("env SOFTHSM2_CONF=" + shell_quote((folder_ / "softhsm2.conf").string()) +
                   " softhsm2-util --init-token --free --label " + shell_quote(label) + " --pin " +
                   pin + " --so-pin 87654321");
}

std::map<std::string, std::string> softhsm_token::environment() const {
    // TEST_SOFTHSM2_MODULE comes from the build, and it is the only module listed.
    return {{"SOFTHSM2_CONF", (folder_ / "softhsm2.conf").string()},
            {"TALVORA_PKCS11_MODULES", TEST_SOFTHSM2_MODULE}};
}

void softhsm_token::write_object(std::filesystem::path const& file, char const* type,
                                 std::string const& id, std::string const& extra) const {
    expect_success("env SOFTHSM2_CONF=" + shell_quote((folder_ / "softhsm2.conf").string()) +
                   " pkcs11-tool --module " + shell_quote(TEST_SOFTHSM2_MODULE) +
                   " --login --pin " + pin + " --write-object " + shell_quote(file.string()) +
                   " --type " + type + " --id " + id + " --label " + shell_quote("object " + id) +
                   extra);
    // The file is deleted once its object is on the token, so the key bytes do not stay in the
    // folder.
    std::filesystem::remove(file);
}

void softhsm_token::put_certificate(pki::certificate const& cert, std::string const& id) const {
    auto const der = cert.encoded();
    write_object(folder_.write("object.cer", der.as_chars()), "cert", id, "");
}

void softhsm_token::put(issued const& owner, std::string const& id,
                        bool always_authenticate) const {
    write_object(folder_.write("object.key", key_der(owner.key.get())), "privkey", id,
                 always_authenticate ? " --usage-sign --always-auth" : " --usage-sign");
    // The certificate is stored under the same id as the key it belongs to.
    put_certificate(owner.cert, id);
}

pki::certificate softhsm_token::put_ec(std::string const& common_name,
                                       std::string const& id) const {
    auto const key = folder_ / "ec.key";
    auto const cer = folder_ / "ec.cer";
    // One shell line makes the key and the self-signed certificate, then converts the key to DER
    // with openssl pkey; && skips the conversion if the first step fails.
    expect_success("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
                   " -addext basicConstraints=critical,CA:FALSE"
                   " -subj " +
                   shell_quote("/CN=" + common_name) + " -keyout " + shell_quote(key.string()) +
                   " -outform DER -out " + shell_quote(cer.string()) + " && openssl pkey -in " +
                   shell_quote(key.string()) + " -outform DER -out " +
                   shell_quote((folder_ / "ec.der").string()));
    auto const cert = pki::certificate::from_der(octet_buffer{read_file(cer)}.span());
    // The PEM key and the certificate file are deleted here; ec.der is deleted later by
    // write_object.
    std::filesystem::remove(key);
    std::filesystem::remove(cer);
    write_object(folder_ / "ec.der", "privkey", id, " --usage-sign");
    put_certificate(cert, id);
    return cert;
}

void softhsm_token::remove() const {
    std::filesystem::remove_all(folder_ / "tokens");
}

// The base token is constructed first, so environment() already names its folder when the two
// guards are initialised in this order.
process_token::process_token()
    : configuration_{"SOFTHSM2_CONF", environment().at("SOFTHSM2_CONF")},
      modules_{"TALVORA_PKCS11_MODULES", environment().at("TALVORA_PKCS11_MODULES")} {}

} // namespace talvora::testing

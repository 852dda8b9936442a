/*
 * Runs a timestamp authority through the openssl command line in a temporary folder. The
 * constructor writes the signer certificate, its key, the intermediate and root chain, a serial
 * file and a tsa.cnf that points at all of them. reply_for and token_for then shell out to
 * `openssl ts` using the same fixed file names, so each call overwrites the previous request and
 * reply. token_for relies on the reply.tsr that its own reply_for call has just written.
 * signed_data_of walks a DER ContentInfo by hand to reach its SignedData.
 */
#include "support/openssl_tsa.hpp"

#include "talvora/detail/openssl_bio_handles.hpp"

#include <cstdlib>
#include <stdexcept>

#include <openssl/pem.h>

namespace talvora::testing {
namespace {

// Writes the key as PEM with no cipher, given by the null cipher argument, into a memory BIO, then
// copies out the bytes the BIO holds.
std::string key_pem(EVP_PKEY* key) {
    detail::bio_ptr const out{BIO_new(BIO_s_mem())};
    PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long const length = BIO_get_mem_data(out.get(), &data);
    return {data, static_cast<std::size_t>(length)};
}

std::string quoted(std::filesystem::path const& path) {
    return "'" + path.string() + "'";
}

// Reads a DER length at pos and leaves pos just after it. Below 0x80, the byte is the length
// itself; otherwise its low seven bits count the big-endian length octets that follow, so 82 01 2C
// gives 300.
std::size_t length_at(octet_buffer const& der, std::size_t& pos) {
    std::uint8_t const first = der[pos++];
    if (first < 0x80) {
        return first;
    }
    std::size_t length = 0;
    for (int octets = first & 0x7F; octets > 0; --octets) {
        length = (length << 8) | der[pos++];
    }
    return length;
}

} // namespace

openssl_tsa::openssl_tsa(issued const& authority) {
    auto const& h = hierarchy();
    folder_.write("tsa.pem", to_pem(authority.cert));
    folder_.write("tsa.key", key_pem(authority.key.get()));
    folder_.write("chain.pem", to_pem(h.intermediate.cert) + to_pem(h.root.cert));
    // openssl ts takes the reply's serial number from this file.
    folder_.write("serial", "01\n");
    folder_.write("tsa.cnf", "[ tsa ]\n"
                             "default_tsa = tsa_config\n"
                             "[ tsa_config ]\n"
                             "dir = " +
                                 folder_.path().string() +
                                 "\n"
                                 "serial = $dir/serial\n"
                                 "signer_cert = $dir/tsa.pem\n"
                                 "certs = $dir/chain.pem\n"
                                 "signer_key = $dir/tsa.key\n"
                                 "signer_digest = sha256\n"
                                 "default_policy = 1.2.3.4.1\n"
                                 "digests = sha1, sha256\n"
                                 "accuracy = secs:1\n"
                                 "ess_cert_id_alg = sha1\n");
}

void openssl_tsa::run(std::string const& arguments) const {
    // Error output is discarded, and a non-zero exit status throws with the whole command line in
    // the message.
    std::string const command = "openssl " + arguments + " 2>/dev/null";
    if (run_quietly(command) != 0) {
        throw std::runtime_error{"openssl failed: " + command};
    }
}

octet_buffer openssl_tsa::reply_for(std::string_view document) const {
    auto const data = folder_.write("document", document);
    // -cert asks the authority to include its signing certificate in the reply.
    run("ts -query -sha1 -cert -data " + quoted(data) + " -out " + quoted(folder_ / "request.tsq"));
    run("ts -reply -config " + quoted(folder_ / "tsa.cnf") + " -queryfile " +
        quoted(folder_ / "request.tsq") + " -out " + quoted(folder_ / "reply.tsr"));
    return octet_buffer{read_file(folder_ / "reply.tsr")};
}

octet_buffer openssl_tsa::token_for(std::string_view document) const {
    // The returned reply is ignored; what matters is reply.tsr on disk, which the next command
    // turns into a bare token.
    reply_for(document);
    run("ts -reply -in " + quoted(folder_ / "reply.tsr") + " -token_out -out " +
        quoted(folder_ / "token.der"));
    return octet_buffer{read_file(folder_ / "token.der")};
}

octet_buffer signed_data_of(octet_buffer const& content_info) {
    // Tag bytes are skipped without being checked. First come the outer SEQUENCE tag at 0 and its
    // length. The contentType OID is stepped over by its tag, a one-byte length and that many
    // content bytes. Then comes the [0] tag, whose length bounds the SignedData returned.
    std::size_t pos = 1; // SEQUENCE
    length_at(content_info, pos);
    pos += 2u + content_info[pos + 1]; // contentType OBJECT IDENTIFIER
    ++pos;                             // [0]
    std::size_t const length = length_at(content_info, pos);
    return octet_buffer{content_info.span().subspan(pos, length)};
}

int run_quietly(std::string const& command_line) {
    return std::system(command_line.c_str());
}

} // namespace talvora::testing

// talvora timestamp: timestamp documents into their archives

#include "cli/batch.hpp"
#include "cli/certificates.hpp"
#include "cli/command.hpp"
#include "cli/operation_options.hpp"
#include "cli/secrets.hpp"
#include "commands/commands.hpp"
#include "talvora/pki/utils/archive_timestamper.hpp"

namespace talvora::cli {
namespace {

// The help describes which replies are stored and which fail a document. That judging is done by
// archive_timestamper, not here.
command_spec const spec{
    "timestamp", "[OPTIONS] FILE...",
    "Timestamps documents into their archives (FILE.talvora) through an RFC 3161 authority.",
    [] {
        // Starts from the authority options and adds only the passphrase sources and --quiet.
        // There is no --cert, because nothing is signed.
        auto options = authority_options();
        options.insert(options.end(), {passphrase_options.from_file,
                                       passphrase_options.from_environment, options::quiet});
        return options;
    }(),
    "The authority is asked for a timestamp of each document's SHA-1. A reply that is no\n"
    "timestamp reply, answers another request (other data, another nonce) or grants a\n"
    "timestamp whose token does not hold is not stored and fails the document; so does a\n"
    "reply larger than 16 MiB. A refusal (any status but granted) is stored, so that\n"
    "'talvora verify' shows it, and fails the document. The authority is --tsa, else the\n"
    "TsaUrl setting; all requests of the batch share one connection. An authority that wants a\n"
    "password gets the user name of --tsa-user and the password of --password-file or\n"
    "--password-env, else both are asked on the terminal. One that wants a client\n"
    "certificate over HTTPS gets --auth-cert, else the certificate of PreSelectedAuthCertHash,\n"
    "else of PreSelectedCertHash, else the first of My issued under one of the issuers it\n"
    "accepts; its key's passphrase is asked then. --timeout bounds each document's whole\n"
    "exchange with the authority, retries included.\n"
    "A companion file stands for its document and a folder for the files directly in it.\n"
    "Every document is tried; failures are printed on stderr and give exit status 3.\n"};

// Builds one timestamper for the batch. The help says all requests share one connection, so the
// timeout set here covers every document.
int timestamp_command(parsed_arguments const& arguments) {
    auto const documents = documents_of(arguments);
    registry::sorvane_settings const settings;
    // The authority URL comes from tsa_url. The client certificate falls back to
    // PreSelectedCertHash, unlike signstamp, which falls back to the signer.
    pki::archive_timestamper operation{
        tsa_url(arguments),
        client_certificate(arguments, settings, settings.preselected_cert_hash())};
    // Set once on the shared session before any document is sent.
    apply_timeout(arguments, operation.client().session());
    // Grouped like sign, so the operation receives the documents through run_grouped_batch.
    return run_grouped_batch(documents, operation, "timestamped",
                             arguments.has(options::quiet.name));
}

} // namespace

// run_command parses the arguments against spec and then calls timestamp_command.
int run_timestamp(std::span<char const* const> arguments) {
    return run_command(spec, arguments, timestamp_command);
}

} // namespace talvora::cli

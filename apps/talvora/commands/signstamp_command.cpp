// talvora signstamp: sign documents and timestamp the signatures, into their archives

#include "cli/batch.hpp"
#include "cli/certificates.hpp"
#include "cli/command.hpp"
#include "cli/operation_options.hpp"
#include "cli/secrets.hpp"
#include "cli/signer_warning.hpp"
#include "commands/commands.hpp"
#include "talvora/pki/utils/archive_timestamper.hpp"

namespace talvora::cli {
namespace {

// The options are the union of those of sign and timestamp, so both commands' choices apply here.
command_spec const spec{
    "signstamp", "[OPTIONS] FILE...",
    "Signs documents and timestamps the signatures, into their archives (FILE.talvora).",
    [] {
        std::vector<option_spec> options{options::cert};
        // The metadata options come first, then the authority options, after --cert.
        for (auto const& group : {metadata_options(), authority_options()}) {
            options.insert(options.end(), group.begin(), group.end());
        }
        options.insert(options.end(), {passphrase_options.from_file,
                                       passphrase_options.from_environment, options::quiet});
        return options;
    }(),
    "The signer and the metadata are chosen as for 'talvora sign', the authority as for\n"
    "'talvora timestamp' (the signer's certificate being the client certificate of last\n"
    "resort). The replies are judged as by 'talvora timestamp': a document whose authority\n"
    "gives no usable reply keeps its archive as it was (the signature is not stored without\n"
    "its timestamp); a refusal is stored with the signature, so that 'talvora verify' shows\n"
    "it, and fails the document.\n"
    "A companion file stands for its document and a folder for the files directly in it.\n"
    "Every document is tried; failures are printed on stderr and give exit status 3.\n"};

// Chooses the signer as sign does and the authority as timestamp does. It then signs and
// timestamps each document with one operation.
int signstamp_command(parsed_arguments const& arguments) {
    auto const documents = documents_of(arguments);
    registry::sorvane_settings const settings;
    auto metadata = metadata_from(arguments);
    auto const signer = signer_certificate(arguments, settings);
    warn_about_signer(signer.cert);
    // The client certificate falls back to the signer's own thumbprint. That is the "client
    // certificate of last resort" the help text names.
    pki::archive_signer_and_timestamper_templ operation{
        signer.cert, pki::shared_metadata_getter{std::move(metadata)}, tsa_url(arguments),
        client_certificate(arguments, settings, signer.cert.thumbprint())};
    // Unlike pdf sign, this operation always has a client, so the timeout is applied
    // unconditionally.
    apply_timeout(arguments, operation.client().session());
    // A plain run_batch, not the grouped one: each document is one call of the operation.
    return run_batch(
        documents, [&](std::filesystem::path const& document) { operation(document); },
        "signed and timestamped", arguments.has(options::quiet.name));
}

} // namespace

// run_command parses the arguments against spec and then calls signstamp_command.
int run_signstamp(std::span<char const* const> arguments) {
    return run_command(spec, arguments, signstamp_command);
}

} // namespace talvora::cli

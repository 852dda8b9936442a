// talvora sign: sign documents into their archives

#include "cli/batch.hpp"
#include "cli/certificates.hpp"
#include "cli/command.hpp"
#include "cli/operation_options.hpp"
#include "cli/secrets.hpp"
#include "cli/signer_warning.hpp"
#include "commands/commands.hpp"
#include "talvora/pki/utils/archive_signer.hpp"

namespace talvora::cli {
namespace {

// The help promises the passphrase is asked once, before the first document. sign_command keeps
// that by preparing the operation for all documents before the batch.
command_spec const spec{
    "sign", "[OPTIONS] FILE...",
    "Signs documents into their archives (FILE.talvora) with a certificate of My.",
    [] {
        // --cert first, then the metadata options, then the passphrase sources and --quiet.
        std::vector<option_spec> options{options::cert};
        auto const metadata = metadata_options();
        options.insert(options.end(), metadata.begin(), metadata.end());
        options.insert(options.end(), {passphrase_options.from_file,
                                       passphrase_options.from_environment, options::quiet});
        return options;
    }(),
    "The signature covers SHA-1 of the document's bytes followed by the metadata. The key's\n"
    "passphrase is asked for once, before the first document (or read from --passphrase-file\n"
    "or --passphrase-env). Without --cert the PreSelectedCertHash setting names the signer.\n"
    "Metadata: --metadata takes a file's bytes as they are; --note, --reason and --place\n"
    "make a metadata document of their texts. Without them no metadata is added.\n"
    "A --metadata file that verification could not show safely is refused: XML elements\n"
    "nested more than 32 levels deep, more than 4096 elements, more than 64 attributes on\n"
    "one element, or a document type declaration.\n"
    "A companion file stands for its document and a folder for the files directly in it.\n"
    "Every document is tried; failures are printed on stderr and give exit status 3.\n"};

// Builds the document list, the metadata and the signer. It then prepares a single signer for all
// documents and runs the grouped batch over it.
int sign_command(parsed_arguments const& arguments) {
    // documents_of turns the positional arguments into the documents to sign.
    auto const documents = documents_of(arguments);
    registry::sorvane_settings const settings;
    // The metadata is read once and moved into a shared getter, so every document is signed with
    // the same metadata.
    auto metadata = metadata_from(arguments);
    auto const signer = signer_certificate(arguments, settings);
    // The warning comes before any document is signed.
    warn_about_signer(signer.cert);
    pki::archive_signer_templ operation{signer.cert,
                                        pki::shared_metadata_getter{std::move(metadata)}};
    // sign_ahead gets the whole list before the batch starts. It must stay ahead of
    // run_grouped_batch.
    operation.sign_ahead(documents);
    // The operation itself is handed to the grouped batch, which tries every document.
    return run_grouped_batch(documents, operation, "signed", arguments.has(options::quiet.name));
}

} // namespace

// run_command parses the arguments against spec and then calls sign_command.
int run_sign(std::span<char const* const> arguments) {
    return run_command(spec, arguments, sign_command);
}

} // namespace talvora::cli

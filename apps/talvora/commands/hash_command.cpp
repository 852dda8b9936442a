// talvora hash: hash documents into their archives

#include "cli/batch.hpp"
#include "cli/command.hpp"
#include "cli/operation_options.hpp"
#include "commands/commands.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"

namespace talvora::cli {
namespace {

command_spec const spec{
    "hash", "[OPTIONS] FILE...", "Hashes documents into their archives (FILE.talvora).",
    [] {
        // Metadata options, with --quiet added at the end.
        auto options = metadata_options();
        options.push_back(options::quiet);
        return options;
    }(),
    "The hash is SHA-1 of the document's bytes followed by the metadata; its entry is owned\n"
    "by the user (USERNAME, else USER). A companion file (FILE.talvora, FILE.tvasig, ...)\n"
    "stands for its document and a folder for the files directly in it.\n"
    "Metadata: --metadata takes a file's bytes as they are; --note, --reason and --place\n"
    "make a metadata document of their texts. Without them no metadata is added, whatever\n"
    "the DoSignMetaData setting says.\n"
    "A --metadata file that verification could not show safely is refused: XML elements\n"
    "nested more than 32 levels deep, more than 4096 elements, more than 64 attributes on\n"
    "one element, or a document type declaration.\n"
    "Every document is tried; failures are printed on stderr and give exit status 3.\n"};

int hash_command(parsed_arguments const& arguments) {
    // documents_of turns the positional arguments into documents, which may include companion
    // files and folders as the help describes.
    auto const documents = documents_of(arguments);
    // One hasher is built for the whole run. The metadata is taken from the arguments once and
    // shared through shared_metadata_getter for every document.
    pki::archive_hasher_templ const hasher{pki::acquire(),
                                           pki::shared_metadata_getter{metadata_from(arguments)}};
    // run_grouped_batch gets the verb "hashed" for its output and the --quiet flag, and its result
    // is the exit status.
    return run_grouped_batch(documents, hasher, "hashed", arguments.has(options::quiet.name));
}

} // namespace

int run_hash(std::span<char const* const> arguments) {
    return run_command(spec, arguments, hash_command);
}

} // namespace talvora::cli

// talvora plugin list|approve|sign

#include "cli/arguments.hpp"
#include "cli/batch.hpp"
#include "cli/certificates.hpp"
#include "cli/command.hpp"
#include "cli/operation_options.hpp"
#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "cli/secrets.hpp"
#include "commands/commands.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/code_signature.hpp"
#include "talvora/plugins/approval_signer.hpp"
#include "talvora/plugins/plugin.hpp"
#include "talvora/plugins/plugin_discovery.hpp"
#include "talvora/plugins/plugin_file_check.hpp"
#include "talvora/plugins/signer_plugin.hpp"
#include "talvora/plugins/translator_plugin.hpp"
#include "talvora/utils/plugin_search_directories.hpp"
#include "talvora/utils/utf.hpp"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace talvora::cli {
namespace {

using namespace std::string_view_literals;

// A kind of plug-in the programs load: its extension and the binding of its kind.
struct plugin_kind {
    // The kind's word in the listing, as in "signer plug-in".
    std::string_view name;
    // plugin_candidates uses this extension to find the files of this kind in a folder.
    std::string_view extension;
    // Takes the loaded holder by value. A runtime_error it throws is reported by candidate_line as
    // "not loaded".
    std::function<void(plugins::plugin_holder)> bind;
};

// The table is built on the first call and kept. list_command walks it in this order, so in each
// folder signer plug-ins are listed before translator plug-ins.
std::vector<plugin_kind> const& plugin_kinds() {
    static std::vector<plugin_kind> const kinds{
        {"signer", plugins::signer_extension,
         [](plugins::plugin_holder common) { plugins::signer_plugin::bind(std::move(common)); }},
        {"translator", plugins::translator_extension,
         [](plugins::plugin_holder common) {
             plugins::translator_plugin::bind(std::move(common));
         }},
    };
    return kinds;
}

// Turns an approval into the phrase used in a listing line.
std::string_view approval_text(plugins::approval approved_by) {
    switch (approved_by) {
    case plugins::approval::publisher_signature:
        return "approved by the publisher's signature";
    case plugins::approval::code_signature:
        return "approved by its code signature";
    case plugins::approval::not_checked:
        return "not checked";
    }
    // Reached only for a value outside the three cases, which then shows no approval text.
    return "";
}

// Appends the error's message and, only for a detailed_runtime_error, ": " and its details. The
// texts go through outside(), unlike the fixed words added with own().
void add_error(output_line& line, runtime_error const& error) {
    line.outside(error.message());
    if (auto const* detailed = dynamic_cast<detailed_runtime_error const*>(&error)) {
        line.own(": ").outside(detailed->details());
    }
}

// What the host makes of one candidate, step by step as it loads one: reading it, approving
// the bytes read, loading and binding them. An approved plug-in is loaded and let go again.
output_line candidate_line(std::filesystem::path const& file, plugin_kind const& kind) {
    // Starts with the file name and kind, then appends either the plug-in's name and id or the
    // step that failed.
    output_line line;
    line.own("  ").outside(file.filename().string()).own(": ").own(kind.name).own(" plug-in, ");
    // Stays empty until approval succeeds. The outer catch uses it to tell a file that could not
    // be read from an approved one that failed to load.
    std::optional<plugins::approval> approved_by;
    try {
        // The file is read once into an image. Approval checks these bytes and the library is
        // opened from the same image, so what is approved is what is loaded, not a second read of
        // the file.
        auto const image = plugins::sealed_image::copy_of(file);
        // Approval failures are caught here, apart from the rest, and end the line at once with
        // "not approved".
        try {
            approved_by = plugins::authorized_file::approve(file, image.bytes());
        } catch (runtime_error const& error) {
            line.own("not approved: ");
            add_error(line, error);
            return line;
        }
        // From here a failure lands in the outer catch with approved_by set, which gives "approved
        // ..., but not loaded".
        auto common = plugins::plugin_holder::bind(plugins::open_library(image), *approved_by);
        // The id and name are read before the holder is moved into the kind's bind. After the
        // move, common can no longer be used.
        auto const id = common.id();
        auto const name = common.name();
        kind.bind(std::move(common));
        line.own(approval_text(*approved_by))
            .own(": ")
            .outside(name)
            .own(" {")
            .outside(id)
            .own("}");
    } catch (runtime_error const& error) {
        // For example, a file whose bytes were read but failed approval never reaches here. One
        // that passed approval but whose library would not open gives "approved by its code
        // signature, but not loaded: ...".
        if (approved_by) {
            line.own(approval_text(*approved_by)).own(", but not loaded: ");
        } else {
            line.own("not read: ");
        }
        add_error(line, error);
    }
    return line;
}

// Takes no options and no files. The help describes the two ways a plug-in is approved, which
// candidate_line reports.
command_spec const list_spec{
    "plugin list",
    "",
    "Lists the plug-ins the programs find, approved or not, and why.",
    {},
    "The programs look for plug-ins in their own folder, then in the folder TALVORA_DIR\n"
    "names. A plug-in is loaded only when approved: its publisher signature file\n"
    "(FILE.tvasig, made by 'talvora plugin approve' or the tamberil plug-in) proves its\n"
    "bytes against the publisher certificate built into the programs, or else its code\n"
    "signature (FILE.p7s) is made by a trusted signer with the code-signing usage. An\n"
    "approved plug-in is loaded and initialised to show its name, then let go again.\n"};

// --cert is declared here but required only by approve_command. The option spec itself does not
// make it mandatory.
command_spec const approve_spec{
    "plugin approve",
    "--cert THUMBPRINT FILE...",
    "Approves plug-in files: writes the publisher signature file FILE.tvasig beside each.",
    {{"cert", "THUMBPRINT", "sign with this certificate of My (the publisher's)"},
     passphrase_options.from_file,
     passphrase_options.from_environment},
    "The approval file holds the signature of SHA-1 of the file's bytes made with the key\n"
    "of --cert, as the tamberil plug-in writes it; the programs accept it when that\n"
    "certificate is the publisher certificate built into them. An existing approval file\n"
    "is replaced. A file that is not a plug-in library is refused.\n"};

namespace sign_options {
// The thumbprint is normalised before my_certificate looks it up in My.
inline option_spec const cert{"cert", "THUMBPRINT", "sign with this certificate of My"};
// When this option is absent the URL is empty and no timestamp is requested.
inline option_spec const tsa{"tsa", "URL", "timestamp each signature by this authority"};
// Unlike pdf sign, the default here is sha256 and no setting changes it.
inline option_spec const digest{"digest", "sha1|sha256",
                                "the signature's digest (default: sha256)"};
} // namespace sign_options

// --auth-cert, --tsa-user, the password sources and --timeout are only for the authority. They
// matter only when --tsa is given.
command_spec const sign_spec{
    "plugin sign",
    "--cert THUMBPRINT [--tsa URL] [--digest sha1|sha256] FILE...",
    "Signs files with a code signature: writes the detached CMS signature FILE.p7s beside each.",
    {sign_options::cert, sign_options::tsa, options::auth_cert, options::tsa_user,
     password_options.from_file, password_options.from_environment, options::timeout,
     sign_options::digest, passphrase_options.from_file, passphrase_options.from_environment,
     options::quiet},
    "FILE.p7s is what the signing wizard of the quendal plug-in writes: a detached CMS\n"
    "signature over the bytes of FILE with the signer's certificate chain and, with --tsa,\n"
    "a timestamp of the signature. The programs load a plug-in signed so when its signer\n"
    "has the code-signing usage and chains to a certificate of ROOT or Trust; with a\n"
    "timestamp from a trusted authority the signature stays valid after the signer's\n"
    "certificate expired. A certificate without the code-signing usage is refused before\n"
    "anything is written. An existing FILE.p7s is replaced only once the new one is\n"
    "complete. Every file is tried; failures are printed on stderr and give exit status 3.\n"};

// An absent option or "sha256" gives sha256. "sha1" gives sha1. Anything else, an empty value
// included, is wrong usage.
pki::signature_digest digest_of(parsed_arguments const& arguments) {
    auto const given = arguments.value(sign_options::digest.name);
    if (!given || *given == "sha256") {
        return pki::signature_digest::sha256;
    }
    if (*given == "sha1") {
        return pki::signature_digest::sha1;
    }
    throw usage_error{"--digest takes sha1 or sha256, not '" + *given + "'"};
}

// Lists each search folder, then for every kind the candidates in that folder and what loading
// each one gives.
int list_command(parsed_arguments const& arguments) {
    if (!arguments.positional().empty()) {
        throw usage_error{"plugin list takes no arguments"};
    }
    // Index 0 is labelled the program's folder and every later entry TALVORA_DIR, so this
    // labelling relies on that order of the list.
    auto const& folders = utils::plugin_search_directories();
    for (std::size_t index = 0; index < folders.size(); ++index) {
        auto const& folder = folders[index];
        // An empty path is shown as ".".
        output_line{}
            .outside(folder.empty() ? "." : folder.string())
            .own(index == 0 ? " (the program's folder)" : " (TALVORA_DIR)")
            .print(stdout);
        bool found = false;
        for (auto const& kind : plugin_kinds()) {
            // Each folder is searched on its own, so every candidate is printed under the folder
            // it was found in.
            for (auto const& file : plugins::plugin_candidates(kind.extension, {folder})) {
                candidate_line(file, kind).print(stdout);
                found = true;
            }
        }
        // Printed only when no kind found a candidate in this folder.
        if (!found) {
            std::puts("  no plug-ins");
        }
    }
    // Always success: candidates that are not approved or fail to load are reported in the
    // listing, not through the exit status.
    return success;
}

// Writes an approval beside each plug-in file with the --cert certificate, trying every file and
// failing the status if any one fails.
int approve_command(parsed_arguments const& arguments) {
    auto const given = arguments.value("cert");
    if (!given) {
        throw usage_error{"plugin approve needs --cert"};
    }
    if (arguments.positional().empty()) {
        throw usage_error{"no file to approve"};
    }
    // The certificate is looked up once, before any file is touched, so a wrong thumbprint fails
    // the command before any approval is written.
    auto const publisher = my_certificate(normalised_thumbprint(*given));
    // The approval signer lets the user choose the certificate; here --cert chose it.
    pki::set_certificate_selector(
        [&publisher](pki::cert_store const&,
                     pki::certificate_request const&) -> std::optional<pki::certificate> {
            // Ignores the store and the request and always returns the --cert certificate.
            return publisher;
        });
    // Starts true and stays true only while every file succeeds.
    bool all = true;
    // Created on the first file that is a plug-in. A batch in which no file is a plug-in never
    // constructs a signer.
    std::optional<plugins::approval_signer> signer;
    for (auto const& file : arguments.positional()) {
        // run_for is called before "&& all". Written the other way round, the first failure would
        // short-circuit and skip every later file.
        all =
            run_for(file,
                    [&] {
                        // The refusal is thrown as an error so that run_for reports it on stderr
                        // and counts the file as failed.
                        if (!plugins::is_plugin_file(file)) {
                            throw winapi_error{L"Not a plug-in library", error_code::not_supported};
                        }
                        if (!signer) {
                            signer.emplace();
                        }
                        signer->sign(file);
                        output_line{}.outside(file).own(": approved").print(stdout);
                    }) &&
            all;
    }
    // operation_failed when at least one file failed, whatever the others did.
    return all ? success : operation_failed;
}

// Signs each file with a detached code signature, optionally timestamped, using one signer for the
// batch.
int sign_command(parsed_arguments const& arguments) {
    auto const given = arguments.value(sign_options::cert.name);
    if (!given) {
        throw usage_error{"plugin sign needs --cert"};
    }
    std::vector<std::filesystem::path> const files{arguments.positional().begin(),
                                                   arguments.positional().end()};
    if (files.empty()) {
        throw usage_error{"no file to sign"};
    }
    // The digest is checked before the certificate lookup, so a bad --digest is reported without
    // touching the store.
    auto const digest = digest_of(arguments);
    // An absent --tsa becomes an empty wide URL, which means no timestamp and no client
    // certificate.
    auto const url = utils::utf8_to_wide(arguments.value(sign_options::tsa.name).value_or(""));
    // signer is used both for signing and, through its thumbprint, as the fallback client
    // certificate.
    auto const signer = my_certificate(normalised_thumbprint(*given));
    registry::sorvane_settings const settings;
    // The client certificate is chosen only when there is an authority, with the signer's
    // thumbprint as the hash to fall back on rather than PreSelectedCertHash.
    pki::code_signer const operation{
        {signer, digest, url,
         url.empty() ? std::nullopt
                     : client_certificate(arguments, settings, signer.thumbprint())}};
    // Without --tsa there is no authority, so there is no session to time out.
    if (operation.authority() != nullptr) {
        apply_timeout(arguments, operation.authority()->session());
    }
    // The label "signed" goes into run_batch's reports. --quiet is handed to it as well.
    return run_batch(
        files, [&](std::filesystem::path const& file) { operation.sign(file); }, "signed",
        arguments.has(options::quiet.name));
}

// Printed by run_subcommand for "talvora plugin" without a known subcommand.
constexpr std::string_view plugin_usage =
    "Usage: talvora plugin list|approve|sign ...\n\n"
    "Lists the plug-ins the programs find, approves plug-in files and signs files.\n"
    "'talvora plugin SUBCOMMAND --help' tells more.\n";

} // namespace

// The static table maps each subcommand word to its spec and function. run_subcommand dispatches
// on the first argument.
int run_plugin(std::span<char const* const> arguments) {
    static subcommand const subcommands[] = {
        {"list", &list_spec, list_command},
        {"approve", &approve_spec, approve_command},
        {"sign", &sign_spec, sign_command},
    };
    return run_subcommand("plugin", plugin_usage, subcommands, arguments);
}

} // namespace talvora::cli

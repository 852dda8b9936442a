// talvora pdf: sign PDF files by an incremental update, and check their signatures

#include "cli/batch.hpp"
#include "cli/certificates.hpp"
#include "cli/command.hpp"
#include "cli/operation_options.hpp"
#include "cli/report.hpp"
#include "cli/secrets.hpp"
#include "cli/signer_warning.hpp"
#include "commands/commands.hpp"
#include "commands/pdf_verify_command.hpp"
#include "talvora/pdf/signing/pdf_file_signer.hpp"
#include "talvora/utils/utf.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

using namespace std::string_view_literals;

namespace pdf_options {
// A flag with no argument. authority_of turns it into an empty authority URL, which signs without
// a timestamp, and rejects it when --tsa is also given.
inline option_spec const no_timestamp{"no-timestamp", "", "sign without a timestamp"};
inline option_spec const reason{"reason", "TEXT",
                                "the reason for signing (default: SigningReason)"};
inline option_spec const location{"location", "TEXT",
                                  "the place of signing (default: SigningLocation)"};
inline option_spec const contact{"contact", "TEXT",
                                 "how to reach the signer (default: SigningContactInfo)"};
// digest_of reads this option. When it is absent, the sha256_signatures setting chooses between
// sha256 and sha1, so this help text and that function must describe the same default.
inline option_spec const digest{"digest", "sha1|sha256",
                                "the signature's digest (default: the SignatureDigest setting, "
                                "else sha1)"};
// sign_command refuses this option unless exactly one FILE is given. Without it the batch passes
// each file as both source and target, so the file is signed in place.
inline option_spec const output{"output", "FILE",
                                "write the signed file here (one FILE only; default: in place)"};
} // namespace pdf_options

// The option list is built by a lambda that runs once, when this object is initialised. It puts
// the shared authority options between --cert and the PDF options, so a change to
// authority_options() shows up here without editing this list.
command_spec const sign_spec{
    "pdf sign", "[OPTIONS] FILE...",
    "Signs PDF files: appends an invisible signature field and a detached CMS signature.",
    [] {
        // --cert comes first.
        std::vector<option_spec> options{options::cert};
        auto const authority = authority_options();
        options.insert(options.end(), authority.begin(), authority.end());
        // The PDF options, the passphrase sources and --quiet follow the authority options in this
        // order.
        options.insert(options.end(),
                       {pdf_options::no_timestamp, pdf_options::reason, pdf_options::location,
                        pdf_options::contact, pdf_options::digest, pdf_options::output,
                        passphrase_options.from_file, passphrase_options.from_environment,
                        options::quiet});
        return options;
    }(),
    "Each file gets an incremental update: the bytes already in it stay as they are, so\n"
    "earlier signatures remain valid. The signature covers the whole file but itself.\n"
    "The signed file is written beside the original and renamed over it only when complete,\n"
    "so a failure (or a kill) leaves the original.\n"
    "The signature is timestamped by --tsa, else by the TsaUrl setting of the PDF signer\n"
    "when its TimestampingEnabled setting is on; --no-timestamp signs without one.\n"
    "Digests: sha1 (the default) is what every reader of such signatures understands;\n"
    "sha256 is for validators that no longer accept SHA-1 signatures.\n"
    "Without --reason, --location and --contact the settings SigningReason, SigningLocation\n"
    "and SigningContactInfo give the texts. Without --cert PreSelectedCertHash names the\n"
    "signer. Every file is tried; failures are printed on stderr and give exit status 3.\n"};

// Returns the option's value as given, which is already UTF-8. Only when the option is absent does
// it return the wide setting converted to UTF-8. An option given with an empty value yields empty
// text, not the setting.
std::string text_of(parsed_arguments const& arguments, option_spec const& option,
                    std::wstring const& setting) {
    // value() gives an empty optional only when the option is absent, so presence alone decides
    // between the argument and the setting.
    auto const given = arguments.value(option.name);
    return given ? *given : utils::wide_to_utf8(setting);
}

// Maps --digest to a digest. When the option is absent, the setting decides. When it is given,
// only the exact, case-sensitive texts "sha1" and "sha256" are accepted, so "SHA256" ends as a
// usage error.
pdf::signing::signature_digest digest_of(parsed_arguments const& arguments,
                                         registry::dormisk_settings const& settings) {
    auto const given = arguments.value(pdf_options::digest.name);
    // No option: sha256 when the setting enables SHA-256 signatures, else sha1.
    if (!given) {
        return settings.sha256_signatures() ? pdf::signing::signature_digest::sha256
                                            : pdf::signing::signature_digest::sha1;
    }
    if (*given == "sha1") {
        return pdf::signing::signature_digest::sha1;
    }
    if (*given == "sha256") {
        return pdf::signing::signature_digest::sha256;
    }
    // Any other text, the empty one included, is wrong usage and is reported before any
    // certificate is looked up.
    throw usage_error{"--digest takes sha1 or sha256, not '" + *given + "'"};
}

// --tsa, else nothing with --no-timestamp, else the settings' authority when they enable
// timestamping.
std::wstring authority_of(parsed_arguments const& arguments,
                          registry::dormisk_settings const& settings) {
    // This is read first so that the conflict with --tsa can be found while handling --tsa.
    bool const stamp_off = arguments.has(pdf_options::no_timestamp.name);
    if (auto const given = arguments.value(options::tsa.name)) {
        if (stamp_off) {
            throw usage_error{"--tsa and --no-timestamp contradict each other"};
        }
        // An explicit --tsa wins over the settings, even when the TimestampingEnabled setting is
        // off.
        return utils::utf8_to_wide(*given);
    }
    // An empty string means no timestamp. sign_command tests url.empty() both to skip choosing a
    // client certificate and, through the signer, to have no authority.
    return stamp_off || !settings.timestamping_enabled() ? std::wstring{} : settings.tsa_url();
}

// Checks usage first, then reads the settings and chooses the signer. It then builds one signer
// for the whole batch and runs it over every file.
int sign_command(parsed_arguments const& arguments) {
    std::vector<std::filesystem::path> const files{arguments.positional().begin(),
                                                   arguments.positional().end()};
    // Without a FILE nothing would be signed, so this is wrong usage rather than an empty batch.
    if (files.empty()) {
        throw usage_error{"no PDF file given"};
    }
    auto const output = arguments.value(pdf_options::output.name);
    // With two files and --output, both signed copies would go to the same path, so for example
    // "pdf sign --output x.pdf a.pdf b.pdf" is refused here.
    if (output && files.size() != 1) {
        throw usage_error{"--output takes one FILE only"};
    }
    // digest_of and authority_of can throw usage errors. They run before signer_certificate, so
    // wrong usage is reported before any signer is chosen.
    registry::dormisk_settings const settings;
    auto const digest = digest_of(arguments, settings);
    auto const url = authority_of(arguments, settings);
    auto signer = signer_certificate(arguments, settings);
    // The warning and the chain both read signer.cert. They must come before the brace list below
    // moves the certificate away.
    warn_about_signer(signer.cert);
    auto chain = pdf::signing::certificate_chain(signer.cert);
    // The signer gets the certificate, key and chain, then the authority URL, then an optional
    // client certificate, the texts and the digest. The client certificate is looked up only when
    // there is an authority to authenticate to, with PreSelectedCertHash as the hash to fall back
    // on.
    pdf::signing::pdf_file_signer const operation{
        {std::move(signer.cert), std::move(signer.key), std::move(chain)},
        url,
        url.empty() ? std::nullopt
                    : client_certificate(arguments, settings, settings.preselected_cert_hash()),
        {text_of(arguments, pdf_options::location, settings.signing_location()),
         text_of(arguments, pdf_options::reason, settings.signing_reason()),
         text_of(arguments, pdf_options::contact, settings.signing_contact_info())},
        digest};
    // The signer has an authority only when timestamping is on. Without one there is no session
    // whose timeout could be set.
    if (operation.authority() != nullptr) {
        apply_timeout(arguments, operation.authority()->session());
    }
    // run_batch tries every file. The lambda captures output by reference, so the single --output
    // path applies to the one allowed file.
    return run_batch(
        files,
        [&](std::filesystem::path const& file) {
            operation.sign_file(file, output ? std::filesystem::path{*output} : file);
        },
        "signed", arguments.has(options::quiet.name));
}

// Printed by run_subcommand for "talvora pdf" without a known subcommand.
constexpr std::string_view pdf_usage =
    "Usage: talvora pdf sign ...\n"
    "       talvora pdf verify ...\n\n"
    "Signs PDF files and checks their signatures. 'talvora pdf sign --help' and\n"
    "'talvora pdf verify --help' tell more.\n";

} // namespace

// The table is static, so it is built once. run_subcommand picks the entry whose name matches the
// first argument and runs its spec and function.
int run_pdf(std::span<char const* const> arguments) {
    static subcommand const subcommands[] = {
        {"sign", &sign_spec, sign_command},
        {"verify", &pdf_verify_spec, pdf_verify_command},
    };
    return run_subcommand("pdf", pdf_usage, subcommands, arguments);
}

} // namespace talvora::cli

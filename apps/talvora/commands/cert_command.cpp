// talvora cert import|list|show|remove|export

#include "cli/arguments.hpp"
#include "cli/certificates.hpp"
#include "cli/command.hpp"
#include "cli/printable.hpp"
#include "cli/report.hpp"
#include "cli/secrets.hpp"
#include "cli/table.hpp"
#include "commands/commands.hpp"
#include "talvora/data/file.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/store_folders.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace talvora::cli {
namespace {

using namespace std::string_view_literals;

// The stores searched, in this order, when no --store is given, and the only names
// check_store_option accepts. The order matters because find_certificate takes the first hit, so a
// thumbprint held in both My and CA resolves to My.
constexpr auto store_names = {L"My", L"CA", L"ROOT", L"Trust"};
// Shared by all five subcommands; its name is the key under which parsed_arguments holds the
// value.
option_spec const store_option{"store", "NAME",
                               "the store: My (default for lists), CA, ROOT or Trust"};

// The UTF-8 conversion used for every wide value that comes from a store or certificate before it
// is printed or put in a table.
std::string text(std::wstring const& wide) {
    return text::wide_to_utf8_lenient(wide);
}

// Formats the calendar day in UTC (gmtime_r), not local time, so a time just after local midnight
// can show the previous day. "%Y-%m-%d" takes 10 characters plus the terminator, which fits in the
// 16-byte buffer.
std::string day_of(pki::time_point when) {
    std::time_t const seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// A --store that names no store is a mistake in the call, found before anything is done.
void check_store_option(parsed_arguments const& arguments) {
    auto const name = arguments.value(store_option.name);
    if (!name) {
        return;
    }
    // An empty result from canonical_name means the name is not a store at all. A name that
    // canonicalises to a store outside store_names is rejected as well.
    auto const canonical = pki::store_folders::canonical_name(text::utf8_to_wide_lenient(*name));
    if (!canonical || std::ranges::none_of(
                          store_names, [&](wchar_t const* known) { return *canonical == known; })) {
        // Thrown before any store is opened, so a wrong name never half-runs a command.
        throw usage_error{"--store takes My, CA, ROOT or Trust, not '" + *name + "'"};
    }
}

// With --store, only that store is opened, under the name as given. Without it, all four are
// opened in store_names order.
std::vector<pki::cert_store> stores_to_search(parsed_arguments const& arguments) {
    std::vector<pki::cert_store> stores;
    if (auto const name = arguments.value("store")) {
        stores.push_back(pki::cert_store::open_system(utils::utf8_to_wide(*name)));
    } else {
        for (auto const* store_name : store_names) {
            stores.push_back(pki::cert_store::open_system(store_name));
        }
    }
    return stores;
}

struct found_certificate {
    pki::certificate cert;
    pki::cert_store store;
};

// Normalises the given thumbprint, then searches the stores in order and returns the first match.
// The store comes back with it, so show and remove act on the store where the certificate was
// found. If no store holds it, the result is a winapi_error with crypt_e_not_found.
found_certificate find_certificate(parsed_arguments const& arguments, std::string_view given) {
    auto const id = normalised_thumbprint(given);
    for (auto const& store : stores_to_search(arguments)) {
        if (auto cert = store.find(id)) {
            return {std::move(*cert), store};
        }
    }
    throw winapi_error{L"Certificate not found", error_code::crypt_e_not_found};
}

// The options are built by a lambda so the table can hold --store and the file and environment
// sources of both the PKCS#12 password and the new key passphrase.
command_spec const import_spec{
    "cert import", "[--store NAME] FILE...",
    "Imports certificates, PKCS#12 files with their keys, and revocation lists.",
    [] {
        std::vector<option_spec> options{store_option};
        options.insert(options.end(),
                       {password_options.from_file, password_options.from_environment,
                        passphrase_options.from_file, passphrase_options.from_environment});
        return options;
    }(),
    "A PKCS#12 file (.p12, .pfx) puts its certificate and key into My and its chain into\n"
    "ROOT and CA; it asks for the file's password and for a new passphrase that protects\n"
    "the key from then on. Revocation lists go to the CRL store. Other files are\n"
    "certificates in PEM or DER and go to --store (default My)."};

command_spec const list_spec{"cert list",
                             "[--store NAME]",
                             "Lists the certificates of a store (default My).",
                             {store_option}};

command_spec const show_spec{"cert show",
                             "[--store NAME] THUMBPRINT",
                             "Shows everything about one certificate.",
                             {store_option}};

command_spec const remove_spec{"cert remove",
                               "[--store NAME] THUMBPRINT...",
                               "Removes certificates (from My with their keys).",
                               {store_option}};

command_spec const export_spec{"cert export",
                               "[--store NAME] [--pem] THUMBPRINT FILE",
                               "Writes a certificate to a file, in DER unless --pem is given.",
                               {store_option, {"pem", "", "write PEM instead of DER"}}};

// Decided by extension alone, and only all-lower or all-upper case matches. A file named ".Pfx"
// falls through to the CRL and certificate paths.
bool looks_like_pkcs12(std::filesystem::path const& file) {
    auto const extension = file.extension().string();
    return extension == ".p12" || extension == ".pfx" || extension == ".P12" || extension == ".PFX";
}

// The extension is tried first. Otherwise up to 16u << 20 = 16,777,216 bytes are read and searched
// for the PEM CRL header, so a DER CRL without a .crl extension is treated as a certificate file.
bool looks_like_crl(std::filesystem::path const& file) {
    auto const extension = file.extension().string();
    if (extension == ".crl" || extension == ".CRL") {
        return true;
    }
    auto const content = data::read_small_file(file, 16u << 20);
    return content.as_chars().find("-----BEGIN X509 CRL-----") != std::string_view::npos;
}

// Checks run in a fixed order: PKCS#12, then CRL, then plain certificates. Only the last of these
// uses --store.
void import_one(parsed_arguments const& arguments, std::filesystem::path const& file) {
    if (looks_like_pkcs12(file)) {
        utils::secret_buffer password;
        utils::secret_buffer passphrase;
        utils::secret_buffer again;
        // A false return from read_secret means no secret was obtained, and that is reported as
        // cancelled, not as a wrong password.
        if (!read_secret(arguments, password_options, "Password of " + file.string() + ": ",
                         password)) {
            throw winapi_error{L"No password for the PKCS#12 file", error_code::cancelled};
        }
        if (!read_secret(arguments, passphrase_options,
                         "New passphrase for the key: ", passphrase)) {
            throw winapi_error{L"No passphrase for the key", error_code::cancelled};
        }
        // The passphrase is asked a second time only when it was typed. When it came from a file
        // or the environment, no confirmation is read. A failed second read and a mismatch both
        // give invalid_password.
        if (!arguments.has(passphrase_options.from_file.name) &&
            !arguments.has(passphrase_options.from_environment.name) &&
            (!read_secret(arguments, passphrase_options, "Repeat the passphrase: ", again) ||
             again.view() != passphrase.view())) {
            throw winapi_error{L"The passphrases do not match", error_code::invalid_password};
        }
        auto const cert = pki::import_pkcs12(file, password.view(), passphrase.view());
        // "My" is printed as a fixed text, because the PKCS#12 certificate is printed as going to
        // My whatever --store says.
        output_line{}
            .own("My\t")
            .outside(cert.thumbprint())
            .own("\t")
            .outside(cert.name(pki::name_kind::display))
            .print(stdout);
        return;
    }
    if (looks_like_crl(file)) {
        pki::import_crl_file(file);
        output_line{}.own("CRL\t").outside(file.string()).print(stdout);
        return;
    }
    // Plain certificate files go to --store, or to My when it is absent.
    auto const store =
        pki::cert_store::open_system(utils::utf8_to_wide(arguments.value("store").value_or("My")));
    // One output line per certificate that import_certificate_file returns.
    for (auto const& cert : pki::import_certificate_file(store, file)) {
        output_line{}
            .outside(store.name())
            .own("\t")
            .outside(cert.thumbprint())
            .own("\t")
            .outside(cert.name(pki::name_kind::display))
            .print(stdout);
    }
}

int import_command(parsed_arguments const& arguments) {
    if (arguments.positional().empty()) {
        throw usage_error{"no file to import"};
    }
    bool all = true;
    for (auto const& file : arguments.positional()) {
        // The call comes before "&& all", so every file is still tried after an earlier one
        // failed. Each failure is reported by run_for, and any failure makes the exit status
        // operation_failed.
        all = run_for(file, [&] { import_one(arguments, file); }) && all;
    }
    return all ? success : operation_failed;
}

// Where the certificate's private key lives: "file", "token LABEL (SLOT)", or "-". Only
// certificates of "My" have keys.
std::string key_location(pki::cert_store const& store, pki::certificate const& cert) {
    // A key file found by thumbprint is reported from any store. Token lookups happen only in My.
    if (pki::private_keys::exists(cert.thumbprint())) {
        return "file";
    }
    if (store.name() != L"My") {
        return "-";
    }
    try {
        // Provider information that cannot be read throws winapi_error, which is shown as "-"
        // rather than failing the whole listing.
        return "token " + text(cert.provider_info(pki::pp_name)) + " (" +
               text(cert.provider_info(pki::pp_smartcard_reader)) + ")";
    } catch (winapi_error const&) {
        return "-";
    }
}

int list_command(parsed_arguments const& arguments) {
    if (!arguments.positional().empty()) {
        throw usage_error{"cert list takes no arguments"};
    }
    auto const store =
        pki::cert_store::open_system(utils::utf8_to_wide(arguments.value("store").value_or("My")));
    std::vector<std::vector<std::string>> rows{
        {"Display name", "E-Mail", "Issuer name", "Not before", "Not after", "Key", "Hash"}};
    auto certificates = store.certificates();
    // Sorted by display name. std::ranges::sort is not stable, so certificates with the same
    // display name may appear in any order.
    std::ranges::sort(certificates, {},
                      [](pki::certificate const& c) { return c.name(pki::name_kind::display); });
    for (auto const& cert : certificates) {
        rows.push_back(
            {text(cert.name(pki::name_kind::display)), text(cert.name(pki::name_kind::email)),
             text(cert.name(pki::name_kind::issuer)), day_of(cert.not_before()),
             day_of(cert.not_after()), key_location(store, cert), text(cert.thumbprint())});
    }
    print_table(rows);
    return success;
}

int show_command(parsed_arguments const& arguments) {
    // Exactly one thumbprint is accepted. Without --store it is searched in all four stores.
    if (arguments.positional().size() != 1) {
        throw usage_error{"cert show takes one thumbprint"};
    }
    auto const [cert, store] = find_certificate(arguments, arguments.positional().front());
    // The time is truncated to whole seconds before it is passed to status_at.
    auto const now =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    std::string usages;
    // Joins the enhanced key usage OIDs with ", ". No OIDs leaves the string empty, which shows as
    // "-".
    for (auto const& oid : cert.enhanced_key_usage()) {
        usages += (usages.empty() ? "" : ", ") + oid;
    }
    std::vector<std::pair<std::string, std::string>> const lines{
        {"Store", text(store.name())},
        {"Display name", text(cert.name(pki::name_kind::display))},
        {"Friendly name", text(cert.name(pki::name_kind::friendly))},
        {"E-Mail", text(cert.name(pki::name_kind::email))},
        {"UPN", text(cert.name(pki::name_kind::upn))},
        {"Subject", text(cert.name(pki::name_kind::rdn))},
        {"Issuer name", text(cert.name(pki::name_kind::issuer))},
        {"Not before", day_of(cert.not_before())},
        {"Not after", day_of(cert.not_after())},
        {"Status", text(pki::status_text(cert.status_at(now)))},
        {"Key usage", usages.empty() ? "-" : usages},
        {"Private key", key_location(store, cert)},
        {"Key ID", text(cert.property_hex(pki::key_identifier_prop_id))},
        {"Hash", text(cert.thumbprint())},
    };
    for (auto const& [label, value] : lines) {
        auto heading = label + ":";
        // Pads "label:" to at least 14 characters plus one space. "Store:" (6) and "Friendly
        // name:" (14) both become 15 characters, so every value here starts in the same column.
        heading.resize(std::max<std::size_t>(heading.size(), 14) + 1, ' ');
        output_line{}.own(heading).outside(value).print(stdout);
    }
    return success;
}

int remove_command(parsed_arguments const& arguments) {
    if (arguments.positional().empty()) {
        throw usage_error{"no thumbprint to remove"};
    }
    bool all = true;
    // Each thumbprint is found and removed on its own. A missing one fails only itself, and the
    // call again comes before "&& all".
    for (auto const& given : arguments.positional()) {
        all = run_for(given,
                      [&] {
                          auto const [cert, store] = find_certificate(arguments, given);
                          // Removes from the store where the certificate was first found, in
                          // search order, even if other stores also hold it.
                          store.remove(cert.thumbprint());
                      }) &&
              all;
    }
    return all ? success : operation_failed;
}

int export_command(parsed_arguments const& arguments) {
    if (arguments.positional().size() != 2) {
        throw usage_error{"cert export takes a thumbprint and a file"};
    }
    auto const [cert, store] = find_certificate(arguments, arguments.positional()[0]);
    // DER is the default; --pem switches the format.
    pki::export_certificate(cert, arguments.positional()[1],
                            arguments.has("pem") ? pki::export_format::pem
                                                 : pki::export_format::der);
    return success;
}

// Every cert subcommand first checks the --store option it may have.
template <int (*run)(parsed_arguments const&)>
int checking_store_option(parsed_arguments const& parsed) {
    check_store_option(parsed);
    return run(parsed);
}

constexpr std::string_view cert_usage =
    "Usage: talvora cert import|list|show|remove|export ...\n\n"
    "Manages the certificate stores: My (your certificates and keys), CA, ROOT, Trust\n"
    "and the revocation lists. 'talvora cert SUBCOMMAND --help' tells more.\n";

} // namespace

int run_cert(std::span<char const* const> arguments) {
    // Static, so the table is built once and points at the specs for their whole lifetime.
    static subcommand const subcommands[] = {
        {"import", &import_spec, checking_store_option<import_command>},
        {"list", &list_spec, checking_store_option<list_command>},
        {"show", &show_spec, checking_store_option<show_command>},
        {"remove", &remove_spec, checking_store_option<remove_command>},
        {"export", &export_spec, checking_store_option<export_command>},
    };
    return run_subcommand("cert", cert_usage, subcommands, arguments);
}

} // namespace talvora::cli

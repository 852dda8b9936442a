/*
 * Turns the options that the document commands share into values: the metadata bytes of a batch,
 * the timestamp authority URL, the session time limits and the list of documents. metadata_from
 * takes one of two routes. It either reads a --metadata file, capped in size and checked by
 * data::check_metadata_limits, or it builds a metadata document from --note, --reason and --place;
 * the two routes cannot be combined. tsa_url falls back to the TsaUrl setting in the registry, and
 * apply_timeout changes the session only when --timeout is given. Command-line mistakes are thrown
 * as usage_error, and a refused --metadata file is thrown as winapi_error naming the file.
 */
#include "cli/operation_options.hpp"

#include "cli/documents.hpp"
#include "cli/secrets.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/metadata_document.hpp"
#include "talvora/data/metadata_limits.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/file_details.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace talvora::cli {

std::vector<option_spec> metadata_options() {
    return {options::metadata, options::note, options::reason, options::place};
}

std::vector<option_spec> authority_options() {
    return {options::tsa,
            options::auth_cert,
            options::tsa_user,
            password_options.from_file,
            password_options.from_environment,
            options::timeout};
}

namespace {

// The bytes of a --metadata file, refused when verification could not show them safely.
octet_buffer metadata_file(std::string const& file) {
    // Read failures are rethrown through about_file so that the error carries the path, and the
    // read stops at max_metadata_size (1 << 20 bytes).
    auto const bytes = [&file] {
        try {
            return data::read_small_file(file, max_metadata_size);
        } catch (winapi_error const& error) {
            throw about_file(error, file);
        }
    }();
    try {
        data::check_metadata_limits(bytes.span());
    } catch (winapi_error const& refused) {
        // The refusal keeps its message and code, and the file name, converted leniently so that
        // odd bytes cannot fail the conversion, becomes its details.
        throw winapi_error{refused.message(), text::utf8_to_wide_lenient(file), refused.code()};
    }
    return bytes;
}

} // namespace

octet_buffer metadata_from(parsed_arguments const& arguments) {
    // Pairs an option name with the property kind it fills; the first three entries of
    // data::metadata_property_kinds are taken for note, reason and place, in that order.
    struct property_option {
        std::string_view option;
        data::metadata_property_kind const& kind;
    };
    property_option const properties[] = {
        {options::note.name, data::metadata_property_kinds[0]},
        {options::reason.name, data::metadata_property_kinds[1]},
        {options::place.name, data::metadata_property_kinds[2]},
    };
    // Computed before --metadata is looked at, so that a mixed command line is refused instead of
    // the properties being dropped without a word.
    bool const any_property =
        std::ranges::any_of(properties, [&](auto const& p) { return arguments.has(p.option); });
    if (auto const file = arguments.value(options::metadata.name)) {
        if (any_property) {
            throw usage_error{"--metadata cannot be combined with --note, --reason or --place"};
        }
        return metadata_file(*file);
    }
    if (!any_property) {
        // With no metadata option at all, the batch gets an empty buffer.
        return {};
    }
    data::metadata_document document;
    for (auto const& p : properties) {
        if (auto const value = arguments.value(p.option)) {
            // Refuses bytes below 0x20 except tab, LF and CR: "a\x01b" fails while "line1\nline2"
            // passes; DEL and bytes from 0x80 up are not checked here.
            if (std::ranges::any_of(*value, [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
                           c != '\r';
                })) {
                throw usage_error{"--" + std::string{p.option} +
                                  " takes text without control characters"};
            }
            // Only the properties that were given are added, each followed by its value at the
            // returned position, so they appear in the order note, reason, place.
            auto const position =
                document.add_property(std::wstring{p.kind.id}, std::wstring{p.kind.name});
            document.set_value(position, utils::utf8_to_wide(*value), std::wstring{p.kind.domain});
        }
    }
    return document.save();
}

std::wstring tsa_url(parsed_arguments const& arguments) {
    if (auto const given = arguments.value(options::tsa.name)) {
        return utils::utf8_to_wide(*given);
    }
    auto const key =
        registry::settings_key(registry::settings_store::user(), registry::program::sorvane);
    std::wstring configured;
    // A missing setting, a setting that cannot be read and an empty one all lead to the same usage
    // error.
    if (registry::read_string({key, L"TsaUrl"}, configured) != registry::read_status::found ||
        configured.empty()) {
        std::string section;
        // Joins the key's path with backslashes, so parts A and B give "A\B"; the message uses
        // this to tell the user where TsaUrl belongs.
        for (auto const& part : key.path()) {
            section += (section.empty() ? "" : "\\") + text::wide_to_utf8_lenient(part);
        }
        throw usage_error{"no timestamp authority is configured: name one with --tsa URL, or set "
                          "TsaUrl = string:\"URL\" under [" +
                          section + "] in " + key.store().file().string()};
    }
    return configured;
}

void apply_timeout(parsed_arguments const& arguments, data::http::session& session) {
    auto const given = arguments.value(options::timeout.name);
    if (!given) {
        return;
    }
    unsigned seconds = 0;
    // from_chars into an unsigned type accepts no sign and reports overflow as an error. The end
    // check refuses trailing text such as "30s", and the range check refuses 0 and anything above
    // 86400.
    auto const [end, error] =
        std::from_chars(given->data(), given->data() + given->size(), seconds);
    if (error != std::errc{} || end != given->data() + given->size() || seconds == 0 ||
        seconds > 86400) {
        throw usage_error{"--timeout takes a number of seconds from 1 to 86400"};
    }
    // Every phase gets the same limit: --timeout 30 gives 30000 ms for resolve, connect, send,
    // receive and the whole exchange.
    std::chrono::milliseconds const limit{std::chrono::seconds{seconds}};
    session.set_timeouts(
        {.resolve = limit, .connect = limit, .send = limit, .receive = limit, .exchange = limit});
}

std::vector<std::filesystem::path> documents_of(parsed_arguments const& arguments) {
    if (arguments.positional().empty()) {
        throw usage_error{"no file given"};
    }
    return documents_from(arguments.positional());
}

} // namespace talvora::cli

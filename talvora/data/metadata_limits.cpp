/*
 * Measures raw metadata bytes in one pass, without a tree or a stack: it counts elements, the
 * attributes of each tag and the current nesting depth, and raises a winapi_error with
 * invalid_data as soon as a limit of metadata_limit is crossed or a "<!" declaration appears.
 * scan::run jumps from one '<' to the next, letting markup skip comments, CDATA and processing
 * instructions whole and read tags with read_tag. check_metadata_limits scans only bytes
 * parsable_as_metadata accepts, that is bytes without a zero byte.
 */
#include "talvora/data/metadata_limits.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <algorithm>
#include <string_view>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message nested_too_deeply{
    localisation::uncatalogued, L"The metadata nests its elements more than 32 levels deep"};
constexpr localisation::catalogue_message too_many_elements{
    localisation::uncatalogued, L"The metadata holds more than 4096 elements"};
constexpr localisation::catalogue_message too_many_attributes{
    localisation::uncatalogued, L"The metadata gives an element more than 64 attributes"};
// Ties the numbers written in the messages to the limits.
static_assert(metadata_limit.max_depth == 32 && metadata_limit.max_elements == 4096 &&
                  metadata_limit.max_attributes == 64,
              "the messages name the limits");
constexpr localisation::catalogue_message declares_document_type{
    localisation::uncatalogued, L"The metadata declares a document type, which metadata may not"};

struct skipped_markup {
    std::string_view open;
    std::string_view close;
};
constexpr skipped_markup skipped[] = {
    {"<!--", "-->"},
    {"<![CDATA[", "]]>"},
    {"<?", "?>"},
};

[[noreturn]] void refuse(localisation::catalogue_message const& why) {
    throw winapi_error{localisation::translate(why), error_code::invalid_data};
}

// Unterminated markup ends the scan: the end of the text is returned, where no further '<' is
// found.
std::size_t after(std::string_view text, std::size_t from, std::string_view close) {
    auto const found = text.find(close, from);
    return found == std::string_view::npos ? text.size() : found + close.size();
}

struct tag {
    std::size_t next;       // after the '>'
    bool empty_element;     // "<name .../>"
    std::size_t attributes; // the '=' signs outside quoted values
};

// The tag starting at `from`; a '>' inside a quoted attribute value does not end it.
tag read_tag(std::string_view text, std::size_t from) {
    // Holds the quote character of the value being read, or 0 outside one.
    char quote = 0;
    std::size_t attributes = 0;
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        char const c = text[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            ++attributes;
        } else if (c == '>') {
            // A '/' just before '>' marks an element that adds no depth; i is at least from + 1,
            // so i - 1 stays inside the text.
            return {i + 1, text[i - 1] == '/', attributes};
        }
    }
    // A tag never closed runs to the end and still counts as an element.
    return {text.size(), false, attributes};
}

class scan {
public:
    explicit scan(std::string_view text) : text_{text} {}

    void run() {
        // Each search resumes where markup left off, past the markup just read.
        for (std::size_t position = text_.find('<'); position != std::string_view::npos;
             position = text_.find('<', position)) {
            position = markup(position);
        }
    }

private:
    // Reads the markup at `position` ('<') and returns where the scan goes on.
    std::size_t markup(std::size_t position) {
        auto const rest = text_.substr(position);
        // Checked before the "<!" test below, so comments and CDATA sections are not taken for
        // declarations.
        for (auto const& [open, close] : skipped) {
            if (rest.starts_with(open)) {
                return after(text_, position + open.size(), close);
            }
        }
        // Any other "<!", such as a document type, is refused.
        if (rest.starts_with("<!")) {
            refuse(declares_document_type);
        }
        auto const read = read_tag(text_, position);
        // Closing tags lower the depth but never below zero, so surplus end tags cannot wrap the
        // count.
        if (rest.starts_with("</")) {
            depth_ -= std::min<std::size_t>(depth_, 1);
        } else {
            element(read);
        }
        return read.next;
    }

    void element(tag const& read) {
        // Counts empty elements too: the 4097th element of any kind is refused.
        if (++elements_ > metadata_limit.max_elements) {
            refuse(too_many_elements);
        }
        if (read.attributes > metadata_limit.max_attributes) {
            refuse(too_many_attributes);
        }
        // Only elements that stay open go deeper: talvora, metadata and property reach 3, while
        // `<p/>` leaves the depth unchanged.
        if (!read.empty_element && ++depth_ > metadata_limit.max_depth) {
            refuse(nested_too_deeply);
        }
    }

    std::string_view text_;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
};

} // namespace

bool parsable_as_metadata(std::span<std::uint8_t const> bytes) {
    // A zero byte anywhere makes the bytes unparsable.
    return std::ranges::find(bytes, std::uint8_t{0}) == bytes.end();
}

void check_metadata_limits(std::span<std::uint8_t const> bytes) {
    if (parsable_as_metadata(bytes)) {
        // Bytes with a zero byte are not scanned; open does not parse them.
        scan{{reinterpret_cast<char const*>(bytes.data()), bytes.size()}}.run();
    }
}

} // namespace talvora::data

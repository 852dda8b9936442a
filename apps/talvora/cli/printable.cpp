/*
 * Makes text from outside the tool fit for a terminal by walking it as UTF-8. A well-formed
 * sequence is copied, unless its character acts on a terminal, in which case an escape replaces
 * it. A byte that starts no well-formed sequence is shown as \xHH and skipped on its own.
 * output_line gathers own text and printable outside text, and adds the line end only when it is
 * printed.
 */
#include "cli/printable.hpp"

#include "talvora/text/utf.hpp"

#include <array>
#include <optional>

namespace talvora::cli {
namespace {

struct decoded {
    char32_t code_point;
    std::size_t length;
};

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The well-formed UTF-8 sequence at the start of `text` (no overlong forms, surrogates or
// values beyond U+10FFFF); none when the first byte does not start one.
std::optional<decoded> decode(std::string_view text) {
    // Callers pass non-empty text; printable loops only while text remains.
    auto const lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return decoded{lead, 1};
    }
    // The lead byte gives the length. 0x80–0xC1 give 0, covering stray continuation bytes and the
    // always-overlong 0xC0 and 0xC1. Leads above 0xF4 would go beyond U+10FFFF, and a sequence cut
    // off at the end fails too.
    std::size_t const length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return std::nullopt;
    }
    // 0x7F >> length keeps the payload bits of the lead byte: mask 0x1F for 2 bytes, 0x0F for 3
    // and 0x07 for 4.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (!continuation(byte)) {
            return std::nullopt;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // The smallest value each length may encode; E0 80 80 decodes to 0, which is below 0x800, and
    // is refused as overlong.
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return decoded{value, length};
}

bool acts_on_terminal(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string escape(char32_t c) {
    switch (c) {
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'\t':
        return "\\t";
    default:
        break;
    }
    char buffer[16];
    if (c < 0x80) {
        std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
    } else {
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
    }
    return buffer;
}

std::string escaped_byte(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(byte));
    return buffer;
}

} // namespace

std::string printable(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    while (!utf8.empty()) {
        auto const next = decode(utf8);
        // A bad byte is escaped alone and decoding resumes at the next byte, so one stray byte
        // never swallows the valid text after it.
        if (!next) {
            shown += escaped_byte(static_cast<unsigned char>(utf8[0]));
            utf8.remove_prefix(1);
            continue;
        }
        if (acts_on_terminal(next->code_point)) {
            shown += escape(next->code_point);
        } else {
            shown += utf8.substr(0, next->length);
        }
        utf8.remove_prefix(next->length);
    }
    return shown;
}

std::string printable(std::wstring_view text) {
    return printable(text::wide_to_utf8_lenient(text));
}

output_line& output_line::own(std::string_view text) {
    text_ += text;
    return *this;
}

output_line& output_line::outside(std::string_view utf8) {
    text_ += printable(utf8);
    return *this;
}

output_line& output_line::outside(std::wstring_view text) {
    text_ += printable(text);
    return *this;
}

void output_line::print(std::FILE* stream) const {
    std::fprintf(stream, "%s\n", text_.c_str());
}

} // namespace talvora::cli

#include "cli/json_writer.hpp"

#include "talvora/text/utf.hpp"

#include <cstdio>

namespace talvora::cli {
namespace {

constexpr std::string_view replacement = "\\ufffd";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 (Unicode
// Table 3-7: no overlong forms, no surrogates, nothing beyond U+10FFFF).
std::size_t sequence_length(std::string_view text) {
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto const continuation = [&](std::size_t i, unsigned char low = 0x80,
                                  unsigned char high = 0xBF) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    // Reads byte 0 unchecked, so text must not be empty; append_escaped calls it only while text
    // remains.
    unsigned char const lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 could only start overlong two-byte forms, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After E0 the second byte must be A0 or higher, which rules out overlong forms. After ED
        // it must be at most 9F, which rules out the surrogates D800 to DFFF.
        unsigned char const low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned char const high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After F0 the second byte must be 90 or higher, and after F4 at most 8F, so nothing
        // exceeds U+10FFFF. Leads of F5 and above fall through to 0.
        unsigned char const low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned char const high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

void append_escaped(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        std::size_t const length = sequence_length(text);
        if (length == 0) {
            out += replacement;
            text.remove_prefix(1);
            continue;
        }
        std::string_view const sequence = text.substr(0, length);
        text.remove_prefix(length);
        if (length > 1) {
            // U+2028 and U+2029 are valid in JSON strings but end a line in JavaScript, so they
            // are escaped.
            if (sequence == "\xE2\x80\xA8") {
                out += "\\u2028";
            } else if (sequence == "\xE2\x80\xA9") {
                out += "\\u2029";
            } else {
                out += sequence;
            }
            continue;
        }
        char const c = sequence[0];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                out += code;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

std::string json_quoted(std::string_view utf8) {
    std::string out;
    append_escaped(out, utf8);
    return out;
}

void json_writer::before_value() {
    // A value right after its key stays on the key's line, with no separator.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_members_.empty()) {
        // The first member gets only a newline and later ones ",\n", then two spaces of indent for
        // each open container.
        out_ += has_members_.back() ? ",\n" : "\n";
        has_members_.back() = true;
        out_.append(2 * has_members_.size(), ' ');
    }
}

void json_writer::close(char bracket) {
    bool const had_members = has_members_.back();
    has_members_.pop_back();
    // A container with no members closes on the same line, as "{}" or "[]".
    if (had_members) {
        out_ += '\n';
        out_.append(2 * has_members_.size(), ' ');
    }
    out_ += bracket;
    // Only the outermost container ends with a newline. For example, begin_object, key("a"),
    // number(1), end_object gives "{\n  \"a\": 1\n}\n".
    if (has_members_.empty()) {
        out_ += '\n';
    }
}

void json_writer::begin_object() {
    before_value();
    out_ += '{';
    has_members_.push_back(false);
}

void json_writer::end_object() {
    close('}');
}

void json_writer::begin_array() {
    before_value();
    out_ += '[';
    has_members_.push_back(false);
}

void json_writer::end_array() {
    close(']');
}

void json_writer::key(std::string_view name) {
    before_value();
    append_escaped(out_, name);
    out_ += ": ";
    after_key_ = true;
}

void json_writer::string(std::string_view utf8) {
    before_value();
    append_escaped(out_, utf8);
}

void json_writer::string(std::wstring_view text) {
    // Converted leniently to UTF-8 first, then escaped like any other string.
    string(text::wide_to_utf8_lenient(text));
}

void json_writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void json_writer::number(std::int64_t value) {
    before_value();
    out_ += std::to_string(value);
}

void json_writer::null() {
    before_value();
    out_ += "null";
}

} // namespace talvora::cli

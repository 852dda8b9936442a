/*
 * Holds a settings store as editable text: lines before the first [key] header form a preamble,
 * and each header opens a section of lines. Every line keeps its raw text, so serialize writes
 * back what was read, and only lines touched by set or erase change. Lines shaped as Name =
 * type:data also record their name and parsed value, and find, set and erase locate them by key
 * path and name. Key and name matching ignores ASCII letter case only.
 */
#include "talvora/registry/settings_document.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/hex.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace talvora::registry {
namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view file_comment =
    "# Talvora settings. Under each [key], one value a line:\n"
    "#   Name = dword:NUMBER | string:\"TEXT\" | expandable:\"TEXT with %VARIABLE%\"";

// Strips only spaces and tabs from both ends; " \tab \t" gives "ab", and all-blank text gives
// empty.
std::string_view trim(std::string_view text) {
    auto const first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Folds only ASCII A-Z, so non-ASCII letters must match exactly.
wchar_t fold_case(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(a, b, {}, fold_case, fold_case);
}

bool same_key(key_path const& a, key_path const& b) {
    // ranges::equal also compares lengths, so a key never matches its own parent or child path.
    return std::ranges::equal(a, b, same_name);
}

bool is_bare_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Reads a quoted string at the start of `rest` and moves `rest` past it.
std::optional<std::wstring> take_quoted(std::string_view& rest) {
    // Besides the five single-letter escapes, \xHH gives one byte of value high*16+low, so \x0A
    // gives byte 10. Any other escape, or a string with no closing quote, fails.
    if (rest.empty() || rest.front() != '"') {
        return std::nullopt;
    }
    std::string bytes;
    std::size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] != '\\') {
            bytes.push_back(rest[i]);
            continue;
        }
        if (++i == rest.size()) {
            return std::nullopt;
        }
        switch (rest[i]) {
        case '\\':
            bytes.push_back('\\');
            break;
        case '"':
            bytes.push_back('"');
            break;
        case 'n':
            bytes.push_back('\n');
            break;
        case 'r':
            bytes.push_back('\r');
            break;
        case 't':
            bytes.push_back('\t');
            break;
        case 'x': {
            // Both digit positions must lie inside rest; otherwise the escape is rejected.
            int const high = i + 2 < rest.size() ? utils::hex_digit_value(rest[i + 1]) : -1;
            int const low = i + 2 < rest.size() ? utils::hex_digit_value(rest[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // The loop ended at the end of input instead of at a closing quote.
    if (i == rest.size()) {
        return std::nullopt;
    }
    // Skips the closing quote, leaving rest at whatever follows it.
    rest.remove_prefix(i + 1);
    // The collected bytes are decoded as UTF-8 only here. Bytes that do not decode make the whole
    // string fail instead of raising.
    try {
        return utils::utf8_to_wide(bytes);
    } catch (winapi_error const&) {
        return std::nullopt;
    }
}

// Mirrors take_quoted. The text is encoded as UTF-8 and the five named characters use their
// escapes. Other bytes below 0x20, and 0x7F, become \xHH in uppercase, so byte 27 gives \x1B.
// Bytes of 0x80 and above are copied through.
std::string quote(std::wstring_view text) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char const c : utils::wide_to_utf8(text)) {
        auto const byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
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
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += digits[byte >> 4];
                out += digits[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::optional<std::wstring> take_name(std::string_view& rest) {
    if (!rest.empty() && rest.front() == '"') {
        return take_quoted(rest);
    }
    // A bare name is the longest run of letters, digits, '_', '-' and '.', and it stops at the
    // first blank or '='.
    auto const length =
        static_cast<std::size_t>(std::ranges::find_if_not(rest, is_bare_name_char) - rest.begin());
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring name(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    rest.remove_prefix(length);
    return name;
}

std::string format_name(std::wstring_view name) {
    // Quotes any name that is empty, has a non-ASCII character or has any other character; "Window
    // Pos" is quoted because of its space.
    bool const bare = !name.empty() && std::ranges::all_of(name, [](wchar_t c) {
        return c < 0x80 && is_bare_name_char(static_cast<char>(c));
    });
    return bare ? std::string(name.begin(), name.end()) : quote(name);
}

std::optional<std::uint32_t> parse_dword(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t number = 0;
    // Parses into 64 bits so values above 32 bits are caught. "0x1F" gives 31, "4294967296" is
    // rejected, and "0x" leaves empty text, which is rejected.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        number > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// Strings end at their first zero character, as stored strings always have.
std::wstring up_to_zero(std::wstring text) {
    // find gives npos when there is no zero, and min then keeps the whole text.
    text.resize(std::min(text.size(), text.find(L'\0')));
    return text;
}

value_lookup parse_data(std::string_view data) {
    value_lookup invalid{read_status::invalid, {}};
    auto const colon = data.find(':');
    if (colon == std::string_view::npos) {
        return invalid;
    }
    std::string_view const type = trim(data.substr(0, colon));
    // Data has the form type:payload, with blanks allowed around both parts.
    std::string_view payload = trim(data.substr(colon + 1));
    if (type == "dword") {
        auto const number = parse_dword(payload);
        return number ? value_lookup{read_status::found, {value_type::dword, *number, {}}}
                      : invalid;
    }
    value_type kind{};
    if (type == "string") {
        kind = value_type::string;
    } else if (type == "expandable") {
        kind = value_type::expandable_string;
    } else {
        return invalid;
    }
    auto text = take_quoted(payload);
    // Anything other than blanks after the closing quote makes the value invalid.
    if (!text || !trim(payload).empty()) {
        return invalid;
    }
    return {read_status::found, {kind, 0, up_to_zero(std::move(*text))}};
}

std::string format_data(stored_value const& value) {
    switch (value.type) {
    case value_type::dword:
        // Always writes decimal, so a value read as 0x1F is written back as 31 once set.
        return "dword:" + std::to_string(value.number);
    case value_type::string:
        return "string:" + quote(up_to_zero(value.text));
    case value_type::expandable_string:
        return "expandable:" + quote(up_to_zero(value.text));
    }
    return {};
}

std::optional<key_path> parse_header(std::string_view text) {
    // The text is already trimmed. "[]" passes and gives a path of one empty name.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return std::nullopt;
    }
    // Decoded leniently, so a header with bad UTF-8 still opens a section.
    std::wstring const inner = text::utf8_to_wide_lenient(text.substr(1, text.size() - 2));
    key_path key;
    std::size_t start = 0;
    // Splits on each backslash; "[Software\halvenor]" gives two names, and a doubled backslash
    // gives an empty name.
    for (std::size_t end; (end = inner.find(L'\\', start)) != std::wstring::npos; start = end + 1) {
        key.push_back(inner.substr(start, end - start));
    }
    key.push_back(inner.substr(start));
    return key;
}

std::string format_header(key_path const& key) {
    std::wstring inner;
    for (auto const& name : key) {
        inner += (inner.empty() ? L"" : L"\\") + name;
    }
    std::string header = "[";
    header += utils::wide_to_utf8(inner);
    header += ']';
    return header;
}

} // namespace

// Input ending in '\n' adds no empty last line. The final line is kept even without '\n', and
// serialize gives it one.
settings_document settings_document::parse(std::string_view text) {
    settings_document document;
    bool first_line = true;
    while (!text.empty()) {
        auto const end = text.find('\n');
        std::string_view const raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // The '\r' is cut only for parsing; raw keeps it, so CRLF lines are written back
        // unchanged.
        std::string_view content = raw.ends_with('\r') ? raw.substr(0, raw.size() - 1) : raw;
        // Only the first line can lose a byte order mark. The raw text keeps the mark, so
        // serialize writes it back.
        if (std::exchange(first_line, false) && content.starts_with(byte_order_mark)) {
            content.remove_prefix(byte_order_mark.size()); // kept in the line's text
        }
        content = trim(content);
        // The header's raw text becomes the section's first, unnamed line. The header is
        // recognised before the comment check, and "#[x]" starts with '#', so it is not a header.
        if (auto key = parse_header(content)) {
            document.sections_.push_back({std::move(*key), {{std::string{raw}, {}, {}}}});
            continue;
        }
        line parsed{std::string{raw}, {}, {}};
        // Preamble lines and lines starting with '#' or ';' are kept as text only and are never
        // found as values.
        if (!document.sections_.empty() && !content.starts_with('#') && !content.starts_with(';')) {
            // A name with no '=' after it leaves the line unnamed. A named line whose data fails
            // to parse still gets its name, with status invalid.
            if (auto name = take_name(content); name && trim(content).starts_with('=')) {
                parsed.name = std::move(*name);
                parsed.content = parse_data(trim(trim(content).substr(1)));
            }
        }
        (document.sections_.empty() ? document.preamble_ : document.sections_.back().lines)
            .push_back(std::move(parsed));
    }
    return document;
}

std::string settings_document::serialize() const {
    std::string text;
    auto const append = [&text](std::vector<line> const& lines) {
        for (auto const& l : lines) {
            text += l.text;
            text += '\n';
        }
    };
    append(preamble_);
    for (auto const& s : sections_) {
        append(s.lines);
    }
    return text;
}

// One template serves both const and non-const documents, and line_pointer matches the constness
// of the document. Sections with the same key are searched in order, and the first named line that
// matches wins.
template <typename Document>
auto* settings_document::find_line(Document& document, key_path const& key,
                                   std::wstring_view name) {
    using line_pointer = decltype(&document.sections_.front().lines.front());
    for (auto& s : document.sections_) {
        if (!same_key(s.key, key)) {
            continue;
        }
        for (auto& l : s.lines) {
            if (!l.name.empty() && same_name(l.name, name)) {
                return &l;
            }
        }
    }
    return line_pointer{nullptr};
}

value_lookup settings_document::find(key_path const& key, std::wstring_view name) const {
    auto const* found = find_line(*this, key, name);
    // A missing line gives a default-constructed value_lookup.
    return found != nullptr ? found->content : value_lookup{};
}

settings_document::section& settings_document::section_for(key_path const& key) {
    auto const existing =
        std::ranges::find_if(sections_, [&](section const& s) { return same_key(s.key, key); });
    if (existing != sections_.end()) {
        return *existing;
    }
    // Only a document that is still empty gets the explanatory file_comment.
    if (preamble_.empty() && sections_.empty()) {
        preamble_.push_back({std::string{file_comment}, {}, {}});
    }
    auto& previous = sections_.empty() ? preamble_ : sections_.back().lines;
    // Adds a blank line before the new header unless the previous line is already blank.
    if (!previous.empty() && !trim(previous.back().text).empty()) {
        previous.push_back({{}, {}, {}});
    }
    return sections_.emplace_back(section{key, {{format_header(key), {}, {}}}});
}

void settings_document::set(key_path const& key, std::wstring_view name,
                            stored_value const& value) {
    line formatted{format_name(name) + " = " + format_data(value),
                   std::wstring{name},
                   {read_status::found, value}};
    // Cuts the stored text at the first zero character, the same text parse_data would produce
    // when the formatted line is read back.
    formatted.content.value.text = up_to_zero(value.text);
    // An existing line, even one holding invalid data, is replaced in place, so its position stays
    // put.
    if (auto* existing = find_line(*this, key, name)) {
        *existing = std::move(formatted);
        return;
    }
    auto& lines = section_for(key).lines;
    // Inserts after the last non-blank line, so blank separator lines stay at the end of the
    // section; in a new section this means right after the header.
    auto const last_filled = std::find_if(lines.rbegin(), lines.rend(),
                                          [](line const& l) { return !trim(l.text).empty(); });
    lines.insert(last_filled.base(), std::move(formatted));
}

bool settings_document::erase(key_path const& key, std::wstring_view name) {
    for (auto& s : sections_) {
        if (!same_key(s.key, key)) {
            continue;
        }
        auto const found = std::ranges::find_if(
            s.lines, [&](line const& l) { return !l.name.empty() && same_name(l.name, name); });
        // Removes only the first match and returns at once, so any duplicate of the name stays in
        // the document.
        if (found != s.lines.end()) {
            s.lines.erase(found);
            return true;
        }
    }
    return false;
}

} // namespace talvora::registry

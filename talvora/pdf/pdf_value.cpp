/*
 * A recursive-descent parser for PDF objects over a window of bytes, with the key lookup used on
 * parsed dictionaries. Reading past the window throws truncated_input, which callers treat as a
 * request for more bytes or as damage, while malformed content raises damage at base_ + at_, the
 * absolute offset. value dispatches on the first octet and recurses through arrays and
 * dictionaries, with depth bounded by limits.object_nesting. Readings that may be given up,
 * try_object_header and reference_after, put at_ back where they started.
 */
#include "talvora/pdf/pdf_value.hpp"

#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/octet_classes.hpp"

#include <limits>

namespace talvora::pdf {
namespace {

using parsing::octet::hex_value;
using parsing::octet::is_delimiter;
using parsing::octet::is_digit;
using parsing::octet::is_white_space;

constexpr localisation::catalogue_message not_an_object{localisation::uncatalogued,
                                                        L"Something that is not a PDF object"};

// While a value is below this, value * 10 + 9 still fits in int64; numbers that reach it are held
// there instead of overflowing.
constexpr std::int64_t integer_ceiling = std::numeric_limits<std::int64_t>::max() / 10 - 10;

} // namespace

pdf_value const* pdf_value::find(std::string_view key) const {
    // A linear search where the first match wins, so a duplicated key yields its first value.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            return &items[i];
        }
    }
    return nullptr;
}

void object_parser::damaged() const {
    raise_damaged(not_an_object, base_ + at_);
}

std::uint8_t object_parser::peek() const {
    // Every read passes through here: running past the window throws truncated_input instead of
    // reading out of bounds.
    if (at_ >= window_.size()) {
        throw truncated_input{};
    }
    return static_cast<std::uint8_t>(window_[at_]);
}

std::uint8_t object_parser::take() {
    std::uint8_t const c = peek();
    ++at_;
    return c;
}

void object_parser::skip_white_space_and_comments() {
    for (;;) {
        std::uint8_t const c = peek();
        if (is_white_space(c) || c == 0) {
            ++at_;
        } else if (c == '%') {
            // The line end is left for the outer loop to take as white space; a comment reaching
            // the window's end throws truncated_input.
            while (peek() != '\n' && peek() != '\r') {
                ++at_;
            }
        } else {
            return;
        }
    }
}

// Takes CR LF, CR or LF; a CR at the window's end is taken without asking for more, so a LF after
// it may be left over.
void object_parser::skip_end_of_line() {
    if (peek() == '\r') {
        ++at_;
        if (at_ < window_.size() && window_[at_] == '\n') {
            ++at_;
        }
    } else if (peek() == '\n') {
        ++at_;
    }
}

bool object_parser::keyword(std::string_view word) {
    skip_white_space_and_comments();
    // With fewer octets left than the word, a mismatch cannot be judged yet, so more input is
    // asked for instead of answering false.
    if (window_.substr(at_, word.size()) != word) {
        if (window_.size() - at_ < word.size()) {
            throw truncated_input{};
        }
        return false;
    }
    std::size_t const after = at_ + word.size();
    // The word must end at a delimiter or the window's end, so it is not matched as the start of a
    // longer word.
    if (after < window_.size() && !is_delimiter(static_cast<std::uint8_t>(window_[after]))) {
        return false;
    }
    at_ = after;
    return true;
}

std::int64_t object_parser::unsigned_integer() {
    skip_white_space_and_comments();
    if (!is_digit(peek())) {
        damaged();
    }
    std::int64_t value = 0;
    while (is_digit(peek())) {
        value = value < integer_ceiling ? value * 10 + (take() - '0') : (take(), integer_ceiling);
    }
    return value;
}

object_id object_parser::object_header() {
    auto const header = try_object_header();
    if (!header) {
        damaged();
    }
    return *header;
}

std::optional<object_id> object_parser::try_object_header() {
    // Everything taken is given back on failure, so the caller can parse the same octets as
    // something else.
    std::size_t const start = at_;
    std::optional<object_id> header;
    skip_white_space_and_comments();
    if (is_digit(peek())) {
        std::int64_t const number = unsigned_integer();
        skip_white_space_and_comments();
        if (is_digit(peek())) {
            std::int64_t const generation = unsigned_integer();
            // Numbers above the int32 range make no header, and the octets are given back.
            if (keyword("obj") && number <= std::numeric_limits<std::int32_t>::max() &&
                generation <= std::numeric_limits<std::int32_t>::max()) {
                header = object_id{static_cast<std::int32_t>(number),
                                   static_cast<std::int32_t>(generation)};
            }
        }
    }
    if (!header) {
        at_ = start;
    }
    return header;
}

pdf_value object_parser::value() {
    return value(0);
}

pdf_value object_parser::value(std::size_t depth) {
    // Nesting deeper than object_nesting is damage, which bounds the recursion on the call stack.
    if (depth > limits.object_nesting) {
        damaged();
    }
    skip_white_space_and_comments();
    std::uint8_t const c = peek();
    if (c == '/') {
        return name();
    }
    if (c == '(') {
        return literal_string();
    }
    if (c == '[') {
        return array(depth);
    }
    if (c == '<') {
        // A second < tells a dictionary from a hexadecimal string; peek throws if the first < is
        // the window's last octet.
        ++at_;
        bool const is_dictionary = peek() == '<';
        --at_;
        return is_dictionary ? dictionary(depth) : hexadecimal_string();
    }
    // A sign or period starts a number; any other octet must begin null, true or false.
    if (is_digit(c) || c == '+' || c == '-' || c == '.') {
        return number_or_reference();
    }
    return word();
}

pdf_value object_parser::number_or_reference() {
    std::size_t const start = at_;
    bool const negative = peek() == '-';
    if (peek() == '+' || peek() == '-') {
        ++at_;
    }
    std::int64_t magnitude = 0;
    bool digits = false;
    bool period = false;
    // At most one period is read: in 1.2.3 the loop stops at the second, which then fails the
    // delimiter check.
    while (is_digit(peek()) || (peek() == '.' && !period)) {
        std::uint8_t const c = take();
        period = period || c == '.';
        digits = digits || c != '.';
        if (c != '.' && !period) {
            magnitude = magnitude < integer_ceiling ? magnitude * 10 + (c - '0') : integer_ceiling;
        }
    }
    // A sign or period without digits is damage, and so is a number run straight into another
    // character.
    if (!digits || !is_delimiter(peek())) {
        damaged();
    }
    pdf_value result;
    if (period) {
        result.kind = pdf_value::type::real;
        // Reals keep their text as written; only integers get a value.
        result.text = std::string{window_.substr(start, at_ - start)};
        return result;
    }
    result.kind = pdf_value::type::integer;
    result.integer = negative ? -magnitude : magnitude;
    // Only an integer can start a reference: 12 0 R becomes reference 12/0, while in 12 0 obj the
    // 0 is given back and 12 stays an integer.
    if (auto const reference = reference_after(result.integer)) {
        result.kind = pdf_value::type::reference;
        result.reference = *reference;
    }
    return result;
}

// "G R" after the integer `number` makes a reference; otherwise nothing is taken.
std::optional<object_id> object_parser::reference_after(std::int64_t number) {
    std::size_t const start = at_;
    auto const give_back = [&] {
        at_ = start;
        return std::nullopt;
    };
    // A negative or too large number cannot be an object number, and nothing after it is taken.
    if (number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    skip_white_space_and_comments();
    if (!is_digit(peek())) {
        return give_back();
    }
    std::int64_t generation = 0;
    while (is_digit(peek())) {
        generation = generation < integer_ceiling ? generation * 10 + (take() - '0') : generation;
    }
    if (!is_delimiter(peek()) || generation > std::numeric_limits<std::int32_t>::max()) {
        return give_back();
    }
    skip_white_space_and_comments();
    // R must be followed by a delimiter or the window's end, or the whole reading is given back.
    if (peek() != 'R' ||
        (at_ + 1 < window_.size() && !is_delimiter(static_cast<std::uint8_t>(window_[at_ + 1])))) {
        return give_back();
    }
    ++at_;
    return object_id{static_cast<std::int32_t>(number), static_cast<std::int32_t>(generation)};
}

pdf_value object_parser::name() {
    ++at_;
    pdf_value result;
    result.kind = pdf_value::type::name;
    while (!is_delimiter(peek())) {
        std::uint8_t c = take();
        // #xx is decoded only when two hex digits follow within the window; otherwise the # is
        // kept as itself.
        if (c == '#' && at_ + 1 < window_.size() &&
            hex_value(static_cast<std::uint8_t>(window_[at_])) >= 0 &&
            hex_value(static_cast<std::uint8_t>(window_[at_ + 1])) >= 0) {
            c = static_cast<std::uint8_t>(hex_value(take()) << 4);
            c = static_cast<std::uint8_t>(c | hex_value(take()));
        }
        result.text.push_back(static_cast<char>(c));
    }
    return result;
}

// The bytes are not needed: the string is passed over, its nesting and escapes respected.
// The escapes of a literal string: \n \r \t \b \f, an escaped character as itself, one to
// three octal digits, and a backslash before an end of line, which continues the line.
void object_parser::literal_escape(std::string& text) {
    std::uint8_t const c = take();
    switch (c) {
    case 'n':
        text += '\n';
        return;
    case 'r':
        text += '\r';
        return;
    case 't':
        text += '\t';
        return;
    case 'b':
        text += '\b';
        return;
    case 'f':
        text += '\f';
        return;
    case '\r':
        if (peek() == '\n') {
            take();
        }
        return;
    case '\n':
        return;
    default:
        break;
    }
    // Any other escaped octet stands for itself, so \( gives ( without changing the nesting.
    if (c < '0' || c > '7') {
        text += static_cast<char>(c);
        return;
    }
    // Up to three octal digits are read and the value is cut to one octet, so \400 gives 0.
    unsigned code = c - '0';
    for (int more = 0; more < 2 && peek() >= '0' && peek() <= '7'; ++more) {
        code = code * 8 + (take() - '0');
    }
    text += static_cast<char>(code & 0xFF);
}

pdf_value object_parser::literal_string() {
    ++at_;
    pdf_value result;
    result.kind = pdf_value::type::string;
    std::size_t depth = 1;
    while (true) {
        std::uint8_t const c = take();
        if (c == '\\') {
            literal_escape(result.text);
            continue;
        }
        // Unescaped parentheses must balance; the one closing depth 1 is not part of the text.
        depth += c == '(';
        depth -= c == ')';
        if (depth == 0) {
            return result;
        }
        if (c == '\r') {
            // An end of line in a string is one line feed, whatever bytes end it.
            if (peek() == '\n') {
                take();
            }
            result.text += '\n';
        } else {
            result.text += static_cast<char>(c);
        }
    }
}

pdf_value object_parser::hexadecimal_string() {
    ++at_;
    pdf_value result;
    result.kind = pdf_value::type::string;
    int high = -1;
    // White space between digits is ignored; any other octet that is not a hex digit is damage.
    for (std::uint8_t c = take(); c != '>'; c = take()) {
        int const digit = hex_value(c);
        if (digit < 0) {
            if (!is_white_space(c)) {
                damaged();
            }
        } else if (high < 0) {
            high = digit;
        } else {
            result.text += static_cast<char>(high << 4 | digit);
            high = -1;
        }
    }
    if (high >= 0) {
        result.text += static_cast<char>(high << 4); // an odd last digit is followed by 0
    }
    return result;
}

pdf_value object_parser::array(std::size_t depth) {
    ++at_;
    pdf_value result;
    result.kind = pdf_value::type::array;
    // Each element parses one level deeper; an array with no closing ] throws truncated_input at
    // the window's end.
    for (skip_white_space_and_comments(); peek() != ']'; skip_white_space_and_comments()) {
        result.items.push_back(value(depth + 1));
    }
    ++at_;
    return result;
}

pdf_value object_parser::dictionary(std::size_t depth) {
    at_ += 2;
    pdf_value result;
    result.kind = pdf_value::type::dictionary;
    for (skip_white_space_and_comments(); peek() != '>'; skip_white_space_and_comments()) {
        // Keys must be names; the key and its value are stored at the same index of keys and
        // items.
        if (peek() != '/') {
            damaged();
        }
        std::string key = name().text;
        result.keys.push_back(std::move(key));
        result.items.push_back(value(depth + 1));
    }
    // peek saw only the first >; the second must follow at once.
    ++at_;
    if (take() != '>') {
        damaged();
    }
    return result;
}

pdf_value object_parser::word() {
    pdf_value result;
    // For null the default-constructed result is returned.
    if (keyword("null")) {
        return result;
    }
    result.kind = pdf_value::type::boolean;
    if (keyword("true")) {
        result.integer = 1;
        return result;
    }
    if (keyword("false")) {
        return result;
    }
    // damaged does not return, so no value is needed after it.
    damaged();
}

} // namespace talvora::pdf

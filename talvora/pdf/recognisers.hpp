#pragma once

#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/octet_classes.hpp"
#include "talvora/pdf/token.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>

// The recognisers of the octet lexer, one per lexical token class. Each is offered every
// octet; it is running an attempt, has completed one (it learns that at the octet after
// the token) or has died. A recogniser that is not running starts a fresh attempt with the
// next octet it is offered.
namespace talvora::pdf::parsing::octet {

enum class phase : std::uint8_t { idle, running, complete, dead };

// What every recogniser keeps; `Rules` says how octets are taken.
template <typename Rules>
class recogniser {
public:
    void offer(std::uint8_t c, std::uint64_t position) {
        if (phase_ != phase::running) {
            phase_ = phase::running;
            start_ = position;
            rules_ = Rules{};
            phase_ = rules_.first(c);
        } else {
            phase_ = rules_.next(c);
        }
        end_ = position;
    }
    void restart() noexcept { phase_ = phase::idle; }
    void kill() noexcept { phase_ = phase::dead; }

    // True when an attempt could start with `c`.
    static bool can_start(std::uint8_t c) {
        Rules rules;
        return rules.first(c) != phase::dead;
    }

    bool alive() const noexcept { return phase_ == phase::running; }
    bool complete() const noexcept { return phase_ == phase::complete; }
    std::uint64_t start() const noexcept { return start_; }

    // The completed token: from the attempt's start up to the octet that completed it.
    token completed() const {
        token result = rules_.value();
        result.kind = Rules::kind;
        result.start = start_;
        result.length = end_ - start_;
        return result;
    }

private:
    Rules rules_;
    phase phase_ = phase::idle;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
};

// Appends to a token's text while it is shorter than the limit.
inline void keep_octet(std::string& text, std::uint8_t c) {
    if (text.size() < limits.token_text) {
        text.push_back(static_cast<char>(c));
    }
}

// A fixed text, complete at whatever octet follows its last one.
template <token_class Kind, char... Text>
struct keyword_rules {
    static constexpr token_class kind = Kind;
    static constexpr char text[] = {Text...};
    std::size_t matched = 0;

    phase first(std::uint8_t c) { return next(c); }
    phase next(std::uint8_t c) {
        if (matched == sizeof(text)) {
            return phase::complete;
        }
        if (c != static_cast<std::uint8_t>(text[matched])) {
            return phase::dead;
        }
        ++matched;
        return phase::running;
    }
    token value() const { return {}; }
};

struct whitespace_rules {
    static constexpr token_class kind = token_class::whitespace;
    phase first(std::uint8_t c) { return is_white_space(c) ? phase::running : phase::dead; }
    phase next(std::uint8_t c) { return is_white_space(c) ? phase::running : phase::complete; }
    token value() const { return {}; }
};

// `%` to the end of the line (the line feed or carriage return included), or to a NUL
// (not included), within the comment budget.
struct comment_rules {
    static constexpr token_class kind = token_class::comment;
    std::size_t taken = 0;
    bool line_ended = false;

    phase first(std::uint8_t c) {
        taken = 1;
        return c == '%' ? phase::running : phase::dead;
    }
    phase next(std::uint8_t c) {
        if (line_ended || c == 0) {
            return phase::complete;
        }
        if (++taken > limits.comment_budget) {
            return phase::dead;
        }
        line_ended = c == '\n' || c == '\r';
        return phase::running;
    }
    token value() const { return {}; }
};

// A signed decimal integer ending at a delimiter. The value saturates instead of wrapping.
struct integer_rules {
    static constexpr token_class kind = token_class::integer;
    static constexpr std::int64_t ceiling = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    std::int64_t magnitude = 0;
    bool negative = false;
    bool digits = false;
    std::string text;

    phase first(std::uint8_t c) {
        if (c == '+' || c == '-') {
            negative = c == '-';
            keep_octet(text, c);
            return phase::running;
        }
        return next(c);
    }
    // The magnitude after one more digit.
    static constexpr std::int64_t accumulate(std::int64_t magnitude, std::uint8_t digit) {
        return magnitude < ceiling ? magnitude * 10 + (digit - '0') : ceiling;
    }

    phase next(std::uint8_t c) {
        if (is_digit(c)) {
            digits = true;
            magnitude = accumulate(magnitude, c);
            keep_octet(text, c);
            return phase::running;
        }
        return is_delimiter(c) && digits ? phase::complete : phase::dead;
    }
    token value() const {
        token result;
        result.number = negative ? -magnitude : magnitude;
        result.text = text;
        return result;
    }
};

// Digits with exactly one period, optionally signed, ending at a delimiter.
struct floating_point_rules {
    static constexpr token_class kind = token_class::floating_point;
    bool digits = false;
    bool period = false;
    std::string text;

    phase first(std::uint8_t c) {
        if (c == '+' || c == '-') {
            keep_octet(text, c);
            return phase::running;
        }
        return next(c);
    }
    phase next(std::uint8_t c) {
        if (is_digit(c) || (c == '.' && !period)) {
            digits = digits || c != '.';
            period = period || c == '.';
            keep_octet(text, c);
            return phase::running;
        }
        return is_delimiter(c) && digits && period ? phase::complete : phase::dead;
    }
    token value() const {
        token result;
        result.text = text;
        return result;
    }
};

// `/` and the regular octets after it, taken as they stand.
struct name_rules {
    static constexpr token_class kind = token_class::name;
    std::string text;

    phase first(std::uint8_t c) { return c == '/' ? phase::running : phase::dead; }
    phase next(std::uint8_t c) {
        if (is_delimiter(c)) {
            return phase::complete;
        }
        keep_octet(text, c);
        return phase::running;
    }
    token value() const {
        token result;
        result.text = text;
        return result;
    }
};

// `<`, pairs of hexadecimal digits, `>`; anything else, white space included, kills it.
struct hexadecimal_string_rules {
    static constexpr token_class kind = token_class::string;
    bool closed = false;
    int high = -1;
    std::string text;

    phase first(std::uint8_t c) { return c == '<' ? phase::running : phase::dead; }
    phase next(std::uint8_t c) {
        if (closed) {
            return phase::complete;
        }
        if (c == '>') {
            if (high >= 0) {
                keep_octet(text, static_cast<std::uint8_t>(high << 4));
            }
            closed = true;
            return phase::running;
        }
        int const digit = hex_value(c);
        if (digit < 0) {
            return phase::dead;
        }
        if (high < 0) {
            high = digit;
        } else {
            keep_octet(text, static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
        return phase::running;
    }
    token value() const {
        token result;
        result.text = text;
        return result;
    }
};

// Balanced parentheses with backslash escapes; the value is the decoded text.
struct literal_string_rules {
    static constexpr token_class kind = token_class::string;
    std::size_t depth = 0;
    bool escaped = false;
    int octal_digits = 0;
    int octal_value = 0;
    std::string text;

    phase first(std::uint8_t c) {
        depth = 1;
        return c == '(' ? phase::running : phase::dead;
    }
    phase next(std::uint8_t c) {
        if (depth == 0) {
            return phase::complete;
        }
        if (octal_digits > 0 && !take_octal(c)) {
            return phase::running;
        }
        if (escaped) {
            take_escape(c);
            return phase::running;
        }
        if (c == '\\') {
            escaped = true;
        } else {
            depth += c == '(';
            depth -= c == ')';
            if (depth > 0) {
                keep_octet(text, c);
            }
        }
        return phase::running;
    }
    token value() const {
        token result;
        result.text = text;
        return result;
    }

private:
    // True when `c` ends the octal code without being part of it.
    bool take_octal(std::uint8_t c) {
        if (octal_digits < 3 && c >= '0' && c <= '7') {
            octal_value = octal_value * 8 + (c - '0');
            ++octal_digits;
            if (octal_digits == 3) {
                end_octal();
            }
            return false;
        }
        end_octal();
        return true;
    }
    void end_octal() {
        keep_octet(text, static_cast<std::uint8_t>(octal_value & 0xff));
        octal_digits = 0;
        octal_value = 0;
    }
    void take_escape(std::uint8_t c) {
        escaped = false;
        switch (c) {
        case 'n':
            return keep_octet(text, '\n');
        case 'r':
            return keep_octet(text, '\r');
        case 't':
            return keep_octet(text, '\t');
        case 'b':
            return keep_octet(text, '\b');
        case 'f':
            return keep_octet(text, '\f');
        case '\n':
        case '\r':
            return; // a line continuation
        default:
            break;
        }
        if (c >= '0' && c <= '7') {
            octal_value = c - '0';
            octal_digits = 1;
            return;
        }
        keep_octet(text, c);
    }
};

// Every recogniser, in the order of priority in which the lexer asks them.
using recognisers_by_priority = std::tuple<
    recogniser<keyword_rules<token_class::eof, '%', '%', 'E', 'O', 'F'>>, recogniser<comment_rules>,
    recogniser<literal_string_rules>, recogniser<hexadecimal_string_rules>, recogniser<name_rules>,
    recogniser<floating_point_rules>, recogniser<integer_rules>,
    recogniser<keyword_rules<token_class::startxref, 's', 't', 'a', 'r', 't', 'x', 'r', 'e', 'f'>>,
    recogniser<keyword_rules<token_class::endstream, 'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm'>>,
    recogniser<keyword_rules<token_class::endobj, 'e', 'n', 'd', 'o', 'b', 'j'>>,
    recogniser<keyword_rules<token_class::stream, 's', 't', 'r', 'e', 'a', 'm'>>,
    recogniser<keyword_rules<token_class::obj, 'o', 'b', 'j'>>,
    recogniser<keyword_rules<token_class::xref, 'x', 'r', 'e', 'f'>>,
    recogniser<keyword_rules<token_class::trailer, 't', 'r', 'a', 'i', 'l', 'e', 'r'>>,
    recogniser<keyword_rules<token_class::false_keyword, 'f', 'a', 'l', 's', 'e'>>,
    recogniser<keyword_rules<token_class::true_keyword, 't', 'r', 'u', 'e'>>,
    recogniser<keyword_rules<token_class::null_keyword, 'n', 'u', 'l', 'l'>>,
    recogniser<keyword_rules<token_class::array_begin, '['>>,
    recogniser<keyword_rules<token_class::array_end, ']'>>,
    recogniser<keyword_rules<token_class::dictionary_begin, '<', '<'>>,
    recogniser<keyword_rules<token_class::dictionary_end, '>', '>'>>,
    recogniser<keyword_rules<token_class::ref, 'R'>>,
    recogniser<keyword_rules<token_class::in_use_ent, 'n'>>,
    recogniser<keyword_rules<token_class::free_ent, 'f'>>, recogniser<whitespace_rules>>;

} // namespace talvora::pdf::parsing::octet

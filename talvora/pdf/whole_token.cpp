#include "talvora/pdf/whole_token.hpp"

#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/octet_classes.hpp"
#include "talvora/pdf/octet_words.hpp"
#include "talvora/pdf/recognisers.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace talvora::pdf::parsing::octet {
namespace {

struct keyword {
    std::string_view text;
    token_class kind{};
};

template <typename Recogniser>
struct keyword_of {
    static constexpr std::optional<keyword> value{};
};

template <token_class Kind, char... Text>
struct keyword_of<recogniser<keyword_rules<Kind, Text...>>> {
    static constexpr std::optional<keyword> value =
        keyword{{keyword_rules<Kind, Text...>::text, sizeof...(Text)}, Kind};
};

// The keyword recognisers that an octet starts, shortest first and, among those of one
// length, in priority order: the first whose text the octets spell completes first.
struct keyword_candidates {
    std::array<keyword, 4> list{};
    std::size_t count = 0;
};

constexpr std::array<keyword_candidates, 256> keywords_by_first_octet = [] {
    std::array<keyword_candidates, 256> table{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        for (auto const& each :
             {keyword_of<std::tuple_element_t<I, recognisers_by_priority>>::value...}) {
            if (each) {
                auto& candidates = table[static_cast<std::uint8_t>(each->text.front())];
                // After every candidate not longer than it, which comes before it in priority.
                std::size_t at = candidates.count++;
                for (; at > 0 && candidates.list.at(at - 1).text.size() > each->text.size(); --at) {
                    candidates.list.at(at) = candidates.list.at(at - 1);
                }
                candidates.list.at(at) = *each;
            }
        }
    }
    (std::make_index_sequence<std::tuple_size_v<recognisers_by_priority>>{});
    return table;
}();

// What the first octet of a token says about the token.
enum class lead : std::uint8_t {
    junk,
    white_space,
    number,
    name,
    comment,
    literal_string,
    angle_bracket,
    keyword,
};

constexpr std::array<lead, 256> leads = [] {
    std::array<lead, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto const c = static_cast<std::uint8_t>(i);
        if (is_white_space(c)) {
            table[i] = lead::white_space;
        } else if (is_digit(c) || c == '+' || c == '-' || c == '.') {
            table[i] = lead::number;
        } else if (c == '/') {
            table[i] = lead::name;
        } else if (c == '%') {
            table[i] = lead::comment;
        } else if (c == '(') {
            table[i] = lead::literal_string;
        } else if (c == '<') {
            table[i] = lead::angle_bracket;
        } else if (keywords_by_first_octet[i].count > 0) {
            table[i] = lead::keyword;
        }
    }
    return table;
}();

constexpr std::array<bool, 256> white_space = [] {
    std::array<bool, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = is_white_space(static_cast<std::uint8_t>(i));
    }
    return table;
}();

constexpr std::array<bool, 256> delimiters = [] {
    std::array<bool, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = is_delimiter(static_cast<std::uint8_t>(i));
    }
    return table;
}();

// The token's kind and its octets as its text (at most limits.token_text of them).
std::size_t made_of(token& made, token_class kind, std::span<std::uint8_t const> text,
                    std::size_t length) {
    made.kind = kind;
    made.number = 0;
    made.second = 0;
    made.text = {reinterpret_cast<char const*>(text.data()),
                 std::min(text.size(), limits.token_text)};
    return length;
}

std::size_t read_white_space(std::span<std::uint8_t const> octets, token& made) {
    if (octets.size() > 1 && !is_white_space(octets[1])) {
        return made_of(made, token_class::whitespace, {}, 1);
    }
    auto const end = std::find_if_not(octets.begin(), octets.end(), is_white_space);
    std::size_t const length = static_cast<std::size_t>(end - octets.begin());
    return end == octets.end() ? 0 : made_of(made, token_class::whitespace, {}, length);
}

// Digits with at most one period, optionally signed, ending at a delimiter: the integer
// and floating point recognisers agree on how far it goes, and the period decides which
// of them completes. The octets are taken eight at a time; the last few of a piece are
// left to the recognisers.
[[gnu::always_inline]] inline std::size_t read_number(std::span<std::uint8_t const> octets,
                                                      token& made) {
    std::size_t const sign = octets[0] == '+' || octets[0] == '-' ? 1 : 0;
    std::size_t at = sign;
    std::size_t periods = 0;
    for (std::uint64_t outside = 0; outside == 0;) {
        if (octets.size() - at <= sizeof outside) {
            return 0;
        }
        std::uint64_t const word = words::load(octets.data() + at);
        std::uint64_t const dots = words::bytes_equal(word, '.');
        outside = ~(words::digit_bytes(word) | dots) & words::high_bits;
        std::size_t const run = words::octets_before(outside);
        periods += words::one_or_more(outside == 0 ? dots : words::first_octets(dots, run));
        at += run;
    }
    if (periods > 1 || at - sign == periods || !delimiters[octets[at]]) {
        return 0;
    }
    std::size_t const digits = at - sign - periods;
    if (periods == 1) {
        return made_of(made, token_class::floating_point, octets.first(at), at);
    }
    made_of(made, token_class::integer, octets.first(at), at);
    std::int64_t magnitude = 0;
    if (digits <= 8) {
        magnitude = static_cast<std::int64_t>(
            words::decimal_value(words::load(octets.data() + sign), digits));
    } else {
        for (std::uint8_t const digit : octets.subspan(sign, digits)) {
            magnitude = integer_rules::accumulate(magnitude, digit);
        }
    }
    made.number = sign == 1 && octets[0] == '-' ? -magnitude : magnitude;
    return at;
}

std::size_t read_name(std::span<std::uint8_t const> octets, token& made) {
    auto const end = std::find_if(octets.begin() + 1, octets.end(),
                                  [](std::uint8_t c) { return delimiters[c]; });
    std::size_t const length = static_cast<std::size_t>(end - octets.begin());
    return end == octets.end()
               ? 0
               : made_of(made, token_class::name, octets.subspan(1, length - 1), length);
}

// The keyword that completes first: the shortest whose text the octets spell.
std::size_t read_keyword(std::span<std::uint8_t const> octets, token& made) {
    auto const& candidates = keywords_by_first_octet[octets[0]];
    for (std::size_t i = 0; i < candidates.count; ++i) {
        keyword const& each = candidates.list[i];
        if (octets.size() > each.text.size() &&
            std::equal(each.text.begin(), each.text.end(), octets.begin(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
            return made_of(made, each.kind, {}, each.text.size());
        }
    }
    return 0;
}

// `%%EOF` (before any comment), or a comment that ends within its budget.
std::size_t read_comment(std::span<std::uint8_t const> octets, token& made) {
    if (std::size_t const eof = read_keyword(octets, made)) {
        return eof;
    }
    // The budget counts the `%` and the octets up to the line end; a NUL ends the comment
    // without being part of it.
    std::size_t const within = std::min(octets.size(), limits.comment_budget + 1);
    auto const end =
        std::find_if(octets.begin() + 1, octets.begin() + static_cast<std::ptrdiff_t>(within),
                     [](std::uint8_t c) { return c == '\n' || c == '\r' || c == 0; });
    std::size_t const at = static_cast<std::size_t>(end - octets.begin());
    if (at == within) {
        return 0;
    }
    std::size_t const length = octets[at] == 0 ? at : at + 1;
    bool const in_budget =
        octets[at] == 0 ? at <= limits.comment_budget : at < limits.comment_budget;
    return in_budget && length < octets.size() ? made_of(made, token_class::comment, {}, length)
                                               : 0;
}

// Runs a string recogniser's rules from the first octet until they complete or die; the
// decoded text is kept in `decoded`.
template <typename Rules>
std::size_t read_by_rules(std::span<std::uint8_t const> octets, token& made, std::string& decoded) {
    Rules rules;
    phase now = rules.first(octets[0]);
    for (std::size_t at = 1; at < octets.size() && now == phase::running; ++at) {
        now = rules.next(octets[at]);
        if (now == phase::complete) {
            made = rules.value();
            made.kind = Rules::kind;
            decoded = std::move(rules.text);
            made.text = decoded;
            return at;
        }
    }
    return 0;
}

[[gnu::always_inline]] inline std::size_t read_whole_token(std::span<std::uint8_t const> octets,
                                                           token& made, std::string& decoded) {
    // Most of the text between streams is numbers and the single spaces between them.
    if (is_digit(octets[0])) {
        return read_number(octets, made);
    }
    if (octets[0] == ' ') {
        return read_white_space(octets, made);
    }
    switch (leads[octets[0]]) {
    case lead::junk:
        return 0;
    case lead::white_space:
        return read_white_space(octets, made);
    case lead::number:
        return read_number(octets, made);
    case lead::name:
        return read_name(octets, made);
    case lead::comment:
        return read_comment(octets, made);
    case lead::literal_string:
        return read_by_rules<literal_string_rules>(octets, made, decoded);
    case lead::angle_bracket:
        return octets.size() > 1 && octets[1] == '<'
                   ? read_keyword(octets, made)
                   : read_by_rules<hexadecimal_string_rules>(octets, made, decoded);
    case lead::keyword:
        return read_keyword(octets, made);
    }
    return 0;
}

// Integers of up to seven digits, unsigned, each ending at a delimiter and often followed
// by a single space: the bulk of the text between streams, read from one word each (as
// read_number and the single space below would read them). Returns where the first other
// token starts.
std::size_t read_integer_run(std::span<std::uint8_t const> octets, std::size_t at,
                             std::uint64_t position, token_sink& sink, token& made, token& space) {
    if (octets.size() - at <= sizeof(std::uint64_t)) {
        return at;
    }
    std::uint8_t const* next = octets.data() + at;
    // A word and the octet after it lie before `last`.
    std::uint8_t const* const last = octets.data() + octets.size() - sizeof(std::uint64_t);
    std::uint64_t const offset = position - reinterpret_cast<std::uintptr_t>(octets.data());
    while (next < last && is_digit(*next)) {
        std::uint64_t const word = words::load(next);
        std::size_t const digits =
            words::octets_before(~words::digit_bytes(word) & words::high_bits);
        if (digits == sizeof word || !delimiters[next[digits]]) {
            break;
        }
        made.kind = token_class::integer;
        made.start = offset + reinterpret_cast<std::uintptr_t>(next);
        made.length = digits;
        made.number = static_cast<std::int64_t>(words::decimal_value(word, digits));
        made.second = 0;
        made.text = {reinterpret_cast<char const*>(next), digits};
        sink.on_token(made);
        next += digits;
        if (*next == ' ' && !white_space[next[1]]) {
            space.start = offset + reinterpret_cast<std::uintptr_t>(next);
            sink.on_token(space);
            ++next;
        }
    }
    return static_cast<std::size_t>(next - octets.data());
}

} // namespace

std::size_t read_whole_tokens(std::span<std::uint8_t const> octets, std::uint64_t position,
                              token_sink& sink, token& made, std::string& decoded) {
    // The single space between two tokens, the commonest token of all.
    token space;
    space.kind = token_class::whitespace;
    space.length = 1;
    std::size_t const size = octets.size();
    std::size_t at = 0;
    while (at < size) {
        if (is_digit(octets[at])) {
            // It stops before the end of `octets`, at the token after the run.
            at = read_integer_run(octets, at, position, sink, made, space);
        }
        std::size_t const length = read_whole_token(octets.subspan(at), made, decoded);
        if (length == 0) {
            break;
        }
        made.start = position + at;
        made.length = length;
        sink.on_token(made);
        at += length;
        if (made.kind == token_class::stream) {
            break;
        }
        if (at + 1 < size && octets[at] == ' ' && !white_space[octets[at + 1]]) {
            space.start = position + at;
            sink.on_token(space);
            ++at;
        }
    }
    return at;
}

} // namespace talvora::pdf::parsing::octet

#pragma once

#include <cstdint>
#include <string_view>

namespace talvora::pdf::parsing::octet {

// The classes of tokens, lexical first (in declaration order), then the composites the
// document scanner forms from them.
enum class token_class : std::uint8_t {
    whitespace,
    comment,
    integer,
    floating_point,
    string,
    name,
    null_keyword,
    true_keyword,
    false_keyword,
    eof,
    obj,
    endobj,
    stream,
    endstream,
    xref,
    startxref,
    trailer,
    ref,
    in_use_ent,
    free_ent,
    array_begin,
    array_end,
    dictionary_begin,
    dictionary_end,
    // composites
    reference,
    object,
    in_use_entry,
    free_entry,
    xref_section,
    xref_pointer,
};

// The name a token class gives in diagnostics.
std::wstring_view name(token_class kind) noexcept;

// One token: where it starts in the input and how many octets it spans, and its value.
// `number` holds an integer's value (and the first integer of a composite), `second` the
// second integer of a composite, `text` a name's octets, a string's decoded bytes or a
// number's digits (at most limits.token_text of them). The text is lent: it lies in the
// lexer's input or its recognisers and stays valid only while the token is delivered, so a
// sink that keeps a token copies its text.
struct token {
    token_class kind = token_class::whitespace;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::int64_t number = 0;
    std::int64_t second = 0;
    std::string_view text;

    std::uint64_t end() const noexcept { return start + length; }
};

} // namespace talvora::pdf::parsing::octet

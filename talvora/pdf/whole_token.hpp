#pragma once

#include "talvora/pdf/token.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace talvora::pdf::parsing::octet {

// Where the lexer sends its tokens.
class token_sink {
public:
    virtual ~token_sink() = default;
    virtual void on_token(token const& delivered) = 0;
    // The octets a `stream` keyword just delivered is followed by: they are passed over
    // before `endstream` can be recognised.
    virtual std::uint64_t stream_length() const = 0;
};

// The lexer's fast path. At a token boundary (no recogniser running) the token that starts
// with the next octet is often certain from the octets alone: a run of white space, a
// number, a name, a comment, a string or a keyword, followed by the octet that completes
// it. This reads such tokens one after the other from the start of `octets` (the first at
// offset `position`) and hands each to `sink` as the recognisers, offered the same octets
// one by one, would deliver it. `made` is where the tokens are made, single spaces aside,
// and keeps the last of them; `decoded` holds a string's decoded text while the string is
// delivered (the other tokens' texts lie in `octets`). It stops before a token the
// recognisers must decide (junk, a token that dies, one whose completing octet is not in
// `octets`) and after a `stream` keyword. Returns how many octets the tokens spanned.
std::size_t read_whole_tokens(std::span<std::uint8_t const> octets, std::uint64_t position,
                              token_sink& sink, token& made, std::string& decoded);

} // namespace talvora::pdf::parsing::octet

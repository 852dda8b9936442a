#pragma once

#include "talvora/pdf/token.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace talvora::pdf::parsing::octet {

// The lexer's fast path. At a token boundary (no recogniser running) the token that starts
// with `octets[0]` is often certain from the octets alone: a run of white space, a number, a
// name, a comment, a string or a keyword, followed by the octet that completes it. Then
// this reads it at once and gives what the recognisers, offered the same octets one by
// one, would deliver: the token's class, value and length (`made.start` is left to the
// caller). It returns 0, leaving `made` unspecified, where the recognisers must decide:
// junk, a token that dies, or one whose completing octet is not in `octets`.
std::size_t read_whole_token(std::span<std::uint8_t const> octets, token& made);

} // namespace talvora::pdf::parsing::octet

#pragma once

#include "talvora/pdf/recognisers.hpp"
#include "talvora/pdf/token.hpp"
#include "talvora/pdf/whole_token.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>

namespace talvora::pdf::parsing::octet {

// The octet lexer: every recogniser runs over every octet; after each octet the first
// complete one (in priority order) whose attempt started where the next token must start
// delivers its token, and every recogniser restarts from the current octet. Octets no
// recogniser accepts are skipped. After `stream` only `endstream` is looked for.
//
// Where no recogniser is running, the token that starts at the next octet is read at once
// when the octets alone decide it (read_whole_tokens); the recognisers take over only for
// what is left, so the tokens are the same however the input is cut into pieces.
class octet_lexer {
public:
    explicit octet_lexer(token_sink& sink) : sink_{sink} {}

    // Offers `octets`, the first of them at offset `position` of the input.
    void feed(std::span<std::uint8_t const> octets, std::uint64_t position);
    // Ends the input at offset `end`: a token that only the next octet would complete is
    // delivered as if a delimiter followed.
    void finish(std::uint64_t end);

private:
    using recognisers = recognisers_by_priority;

    // One bit per recogniser, in priority order.
    using recogniser_set = std::uint32_t;
    static constexpr std::size_t recogniser_count = std::tuple_size_v<recognisers>;
    static_assert(recogniser_count <= 32);
    template <std::size_t I>
    static constexpr recogniser_set bit = recogniser_set{1} << I;
    // For each octet, the recognisers whose attempt could start with it: the others die at
    // once and need not be asked.
    static std::array<recogniser_set, 256> const& starters();
    template <typename Step>
    void for_each(Step&& step);

    // Each of these returns how many octets it took. An octet that completes a token is
    // not taken: with every recogniser restarted, it is offered again.
    std::size_t take_whole_tokens(std::span<std::uint8_t const> octets, std::uint64_t position);
    std::size_t offer(std::uint8_t c, std::uint64_t position);
    // In stream mode: passes over counted octets, then looks for `endstream`; it stops at
    // the octet that ends stream mode.
    std::size_t offer_stream(std::span<std::uint8_t const> octets, std::uint64_t position);
    bool deliver_first_complete(recogniser_set complete);
    void deliver(token const& made);
    void restart_all();
    void move_expected_start(std::uint64_t position);
    void enter_stream_mode();

    token_sink& sink_;
    recognisers recognisers_;
    // The recognisers running an attempt after the last octet; all others start afresh.
    recogniser_set running_ = 0;
    std::uint64_t expected_start_ = 0;
    bool stream_mode_ = false;
    std::uint64_t stream_skip_ = 0;
    recogniser<keyword_rules<token_class::endstream, 'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm'>>
        endstream_;
    // The last token read at once, and the decoded text of a string read at once.
    token whole_;
    std::string decoded_;
};

} // namespace talvora::pdf::parsing::octet

#pragma once

#include "talvora/pdf/recognisers.hpp"
#include "talvora/pdf/token.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <tuple>

namespace talvora::pdf::parsing::octet {

// Where the lexer's tokens go. `stream_length` is asked when a `stream` keyword has been
// delivered: that many octets are passed over before `endstream` can be recognised.
class token_sink {
public:
    virtual ~token_sink() = default;
    virtual void on_token(token const& delivered) = 0;
    virtual std::uint64_t stream_length() const = 0;
};

// The octet lexer: every recogniser runs over every octet; after each octet the first
// complete one (in priority order) whose attempt started where the next token must start
// delivers its token, and every recogniser restarts from the current octet. Octets no
// recogniser accepts are skipped. After `stream` only `endstream` is looked for.
class octet_lexer {
public:
    explicit octet_lexer(token_sink& sink) : sink_{sink} {}

    // Offers `octets`, the first of them at offset `position` of the input.
    void feed(std::span<std::uint8_t const> octets, std::uint64_t position);
    // Ends the input at offset `end`: a token that only the next octet would complete is
    // delivered as if a delimiter followed.
    void finish(std::uint64_t end);

private:
    using recognisers = std::tuple<
        recogniser<keyword_rules<token_class::eof, '%', '%', 'E', 'O', 'F'>>,
        recogniser<comment_rules>, recogniser<literal_string_rules>,
        recogniser<hexadecimal_string_rules>, recogniser<name_rules>,
        recogniser<floating_point_rules>, recogniser<integer_rules>,
        recogniser<
            keyword_rules<token_class::startxref, 's', 't', 'a', 'r', 't', 'x', 'r', 'e', 'f'>>,
        recogniser<
            keyword_rules<token_class::endstream, 'e', 'n', 'd', 's', 't', 'r', 'e', 'a', 'm'>>,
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

    void offer(std::uint8_t c, std::uint64_t position);
    void offer_to(recogniser_set chosen, std::uint8_t c, std::uint64_t position);
    // In stream mode: passes over counted octets, then looks for `endstream`. Returns how
    // many of `octets` it took; it stops after the octet that ends stream mode.
    std::size_t offer_stream(std::span<std::uint8_t const> octets, std::uint64_t position);
    bool deliver_first_complete(recogniser_set complete, std::uint64_t position);
    void restart_all(std::uint8_t c, std::uint64_t position);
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
};

} // namespace talvora::pdf::parsing::octet

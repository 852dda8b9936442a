/*
 * Drives the recognisers over input fed in arbitrary pieces. For each piece, feed picks one of
 * three paths: in stream mode it passes over the counted stream octets and then hunts for
 * endstream; with nothing running, read_whole_tokens takes tokens decided by the octets alone;
 * otherwise each octet goes to the running recognisers and those that can start with it. A token
 * is delivered only by a complete recogniser whose attempt began at expected_start_, where the
 * next token must begin. The delivering octet is not consumed, so after restart_all it is offered
 * again.
 */
#include "talvora/pdf/octet_lexer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace talvora::pdf::parsing::octet {

void octet_lexer::feed(std::span<std::uint8_t const> octets, std::uint64_t position) {
    std::size_t at = 0;
    // A path may return zero when an octet completes a token; the next pass offers that octet
    // again to freshly restarted recognisers.
    while (at < octets.size()) {
        auto const rest = octets.subspan(at);
        if (stream_mode_) {
            at += offer_stream(rest, position + at);
        } else if (running_ == 0) {
            at += take_whole_tokens(rest, position + at);
        } else {
            at += offer(octets[at], position + at);
        }
    }
}

void octet_lexer::finish(std::uint64_t end) {
    // A zero octet is a delimiter, so it completes whatever token is pending; it is placed at end,
    // one past the last real octet.
    std::uint8_t const end_of_input = 0;
    feed({&end_of_input, 1}, end);
}

std::array<octet_lexer::recogniser_set, 256> const& octet_lexer::starters() {
    static std::array<recogniser_set, 256> const table = [] {
        std::array<recogniser_set, 256> sets{};
        for (std::size_t c = 0; c < sets.size(); ++c) {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((sets[c] |=
                  std::tuple_element_t<I, recognisers>::can_start(static_cast<std::uint8_t>(c))
                      ? bit<I>
                      : 0),
                 ...);
            }
            (std::make_index_sequence<recogniser_count>{});
        }
        return sets;
    }();
    return table;
}

// Calls step.template operator()<I>(recogniser I) for every recogniser in priority order
// until a step returns true.
template <typename Step>
void octet_lexer::for_each(Step&& step) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        // The fold over || stops at the first step that returns true, so later recognisers are not
        // visited.
        static_cast<void>((step.template operator()<I>(std::get<I>(recognisers_)) || ...));
    }
    (std::make_index_sequence<recogniser_count>{});
}

// No recogniser is running, so every one would start afresh here.
std::size_t octet_lexer::take_whole_tokens(std::span<std::uint8_t const> octets,
                                           std::uint64_t position) {
    std::size_t const length = read_whole_tokens(octets, position, sink_, whole_, decoded_);
    // Zero means the octets alone do not decide the next token, so the first octet goes to the
    // recognisers.
    if (length == 0) {
        return offer(octets[0], position);
    }
    expected_start_ = position + length;
    // A stream keyword read whole enters stream mode just as deliver does for one the recognisers
    // found.
    if (whole_.kind == token_class::stream) {
        stream_mode_ = true;
        enter_stream_mode();
    }
    return length;
}

std::size_t octet_lexer::offer(std::uint8_t c, std::uint64_t position) {
    recogniser_set complete = 0;
    // Recognisers neither running nor able to start with c are left out; they stay restarted and
    // cannot complete here.
    recogniser_set const chosen = running_ | starters()[c];
    running_ = 0;
    for_each([&]<std::size_t I>(auto& each) {
        if ((chosen & bit<I>) != 0) {
            each.offer(c, position);
            running_ |= each.alive() ? bit<I> : 0;
            complete |= each.complete() ? bit<I> : 0;
        }
        return false;
    });
    // If no complete recogniser began at expected_start_, the octet is taken and scanning goes on.
    if (complete != 0 && deliver_first_complete(complete)) {
        return 0;
    }
    move_expected_start(position);
    return 1;
}

bool octet_lexer::deliver_first_complete(recogniser_set complete) {
    bool delivered = false;
    for_each([&]<std::size_t I>(auto& each) {
        // Priority decides only among complete recognisers that began at expected_start_; one that
        // began later is passed over.
        if ((complete & bit<I>) == 0 || each.start() != expected_start_) {
            return false;
        }
        deliver(each.completed());
        delivered = true;
        return true;
    });
    // In stream mode enter_stream_mode has just killed every recogniser, and restarting them would
    // revive them.
    if (delivered && !stream_mode_) {
        restart_all();
    }
    return delivered;
}

// The next token must start where `made` ends; in stream mode only `endstream` can.
void octet_lexer::deliver(token const& made) {
    stream_mode_ = made.kind == token_class::stream;
    expected_start_ = made.end();
    sink_.on_token(made);
    if (stream_mode_) {
        enter_stream_mode();
    }
}

// After a delivery every recogniser starts afresh with the octet that completed the token.
void octet_lexer::restart_all() {
    std::apply([](auto&... each) { (each.restart(), ...); }, recognisers_);
    running_ = 0;
}

void octet_lexer::move_expected_start(std::uint64_t position) {
    // expected_start_ moves to the earliest start of a running attempt, or past this octet if none
    // runs, and never backward: with it at 95 and attempts begun at 97 and 99, it becomes 97, so
    // octets 95 and 96 are skipped as junk.
    std::uint64_t earliest = position + 1;
    if (running_ != 0) {
        for_each([&]<std::size_t I>(auto const& each) {
            if ((running_ & bit<I>) != 0) {
                earliest = std::min(earliest, each.start());
            }
            return false;
        });
    }
    expected_start_ = std::max(expected_start_, earliest);
}

void octet_lexer::enter_stream_mode() {
    std::apply([](auto&... each) { (each.kill(), ...); }, recognisers_);
    running_ = 0;
    endstream_.kill();
    // The sink gives how many octets of stream data to pass over before endstream is looked for.
    stream_skip_ = sink_.stream_length();
}

std::size_t octet_lexer::offer_stream(std::span<std::uint8_t const> octets,
                                      std::uint64_t position) {
    // The skip may span several pieces; stream_skip_ keeps what is left of it.
    std::size_t const skipped =
        static_cast<std::size_t>(std::min<std::uint64_t>(stream_skip_, octets.size()));
    stream_skip_ -= skipped;
    std::size_t at = skipped;
    // The jump is taken only when no endstream attempt carries over from an earlier piece.
    if (at < octets.size() && !endstream_.alive() && !endstream_.complete()) {
        // An attempt can only start at an `e`: the octets before it are junk.
        auto const* found = static_cast<std::uint8_t const*>(
            std::memchr(octets.data() + at, 'e', octets.size() - at));
        at = found == nullptr ? octets.size() : static_cast<std::size_t>(found - octets.data());
    }
    for (; at < octets.size(); ++at) {
        std::uint64_t const here = position + at;
        endstream_.offer(octets[at], here);
        if (endstream_.complete()) {
            endstream_.kill();
            deliver(endstream_.completed());
            restart_all();
            // The completing octet is returned untaken so the restarted recognisers see it.
            return at;
        }
        if (!endstream_.alive()) {
            // A failed attempt ends the call after its octet; feed calls back and the jump to the
            // next e is taken again.
            expected_start_ = here + 1;
            return at + 1;
        }
        // While the attempt lives, the next token can only be this endstream.
        expected_start_ = endstream_.start();
    }
    if (!endstream_.alive()) {
        expected_start_ = position + octets.size();
    }
    return octets.size();
}

} // namespace talvora::pdf::parsing::octet

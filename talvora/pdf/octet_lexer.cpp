#include "talvora/pdf/octet_lexer.hpp"

#include <algorithm>
#include <cstring>

namespace talvora::pdf::parsing::octet {

void octet_lexer::feed(std::span<std::uint8_t const> octets, std::uint64_t position) {
    std::size_t at = 0;
    while (at < octets.size()) {
        if (stream_mode_) {
            at += offer_stream(octets.subspan(at), position + at);
        } else {
            offer(octets[at], position + at);
            ++at;
        }
    }
}

void octet_lexer::finish(std::uint64_t end) {
    std::uint8_t const end_of_input = 0;
    feed({&end_of_input, 1}, end);
}

void octet_lexer::offer(std::uint8_t c, std::uint64_t position) {
    std::apply([&](auto&... each) { (each.offer(c, position), ...); }, recognisers_);
    if (deliver_first_complete(position)) {
        if (stream_mode_) {
            enter_stream_mode();
            offer_stream({&c, 1}, position);
            return;
        }
        restart_all(c, position);
    }
    move_expected_start(position);
}

bool octet_lexer::deliver_first_complete(std::uint64_t position) {
    bool delivered = false;
    std::apply(
        [&](auto&... each) {
            ((!delivered && each.complete() && each.start() == expected_start_
                  ? (delivered = true, sink_.on_token(each.completed()),
                     stream_mode_ = each.completed().kind == token_class::stream)
                  : false),
             ...);
        },
        recognisers_);
    if (delivered) {
        expected_start_ = position;
    }
    return delivered;
}

void octet_lexer::restart_all(std::uint8_t c, std::uint64_t position) {
    std::apply([&](auto&... each) { ((each.restart(), each.offer(c, position)), ...); },
               recognisers_);
}

void octet_lexer::move_expected_start(std::uint64_t position) {
    std::uint64_t earliest = position + 1;
    std::apply(
        [&](auto const&... each) {
            ((earliest = each.alive() ? std::min(earliest, each.start()) : earliest), ...);
        },
        recognisers_);
    expected_start_ = std::max(expected_start_, earliest);
}

void octet_lexer::enter_stream_mode() {
    std::apply([](auto&... each) { (each.kill(), ...); }, recognisers_);
    endstream_.kill();
    stream_skip_ = sink_.stream_length();
}

std::size_t octet_lexer::offer_stream(std::span<std::uint8_t const> octets,
                                      std::uint64_t position) {
    std::size_t const skipped =
        static_cast<std::size_t>(std::min<std::uint64_t>(stream_skip_, octets.size()));
    stream_skip_ -= skipped;
    std::size_t at = skipped;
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
            sink_.on_token(endstream_.completed());
            stream_mode_ = false;
            expected_start_ = here;
            endstream_.kill();
            std::apply([](auto&... each) { (each.restart(), ...); }, recognisers_);
            offer(octets[at], here);
            return at + 1;
        }
        if (!endstream_.alive()) {
            expected_start_ = here + 1;
            return at + 1;
        }
        expected_start_ = endstream_.start();
    }
    if (!endstream_.alive()) {
        expected_start_ = position + octets.size();
    }
    return octets.size();
}

} // namespace talvora::pdf::parsing::octet

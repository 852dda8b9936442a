#pragma once

#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/octet_buffer.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace talvora::asn1 {

enum class tag_class : std::uint8_t { universal, application, context_specific, private_use };

// The identifier octets of one element. `first_octet` is the first identifier octet as read,
// or 0 when the number needed the high-tag-number form; universal types are recognised by it.
struct identifier {
    tag_class cls = tag_class::universal;
    std::uint32_t number = 0;
    bool constructed = false;
    std::uint8_t first_octet = 0;

    friend bool operator==(identifier const&, identifier const&) = default;
};

// The length octets: a count of content octets, or empty for the indefinite form.
using content_length = std::optional<std::uint32_t>;

// Anything octets can be read from: the byte source or an element_reader over it.
template <class R>
concept octet_reader = requires(R& reader, std::size_t count) {
    { reader.at_end() } -> std::same_as<bool>;
    { reader.peek() } -> std::same_as<std::uint8_t>;
    reader.advance();
    { reader.contiguous() } -> std::same_as<std::span<std::uint8_t const>>;
    reader.advance(count);
    { reader.limit() } -> std::same_as<std::optional<std::uint64_t>>;
    { reader.depth() } -> std::same_as<std::uint32_t>;
    { reader.source() } -> std::same_as<byte_source&>;
};

// The view through which one element's contents are read, made on the stack for each element
// and chained to the reader of the enclosing element (or to the byte source). Every octet
// consumed here is consumed by every enclosing level, so each level keeps its own count.
//
// A definite length ends the contents when its count reaches zero; reading further raises
// decoding_error at whatever level runs out first. An indefinite length ends at the
// end-of-contents octets 00 00, which leave_element consumes; at_end only answers at element
// boundaries, so content octets that happen to be zero are read normally.
template <octet_reader Parent>
class element_reader {
public:
    element_reader(Parent& parent, content_length length)
        : parent_{parent}, remaining_{length}, depth_{parent.depth() + 1} {
        auto const& limits = parent.source().limits();
        if (depth_ > limits.max_nesting_depth) {
            raise_decoding_error(decoding_rule::too_deep);
        }
        if (length) {
            if (*length > limits.max_element_size) {
                raise_decoding_error(decoding_rule::too_large);
            }
            auto const parent_limit = parent.limit();
            if (parent_limit && *length > *parent_limit) {
                raise_decoding_error(decoding_rule::exceeds_enclosing);
            }
        }
    }
    element_reader(element_reader const&) = delete;
    element_reader& operator=(element_reader const&) = delete;

    byte_source& source() { return parent_.source(); }
    std::uint32_t depth() const noexcept { return depth_; }
    bool definite() const noexcept { return remaining_.has_value(); }

    // Octets that can still be read at most, when known.
    std::optional<std::uint64_t> limit() {
        if (remaining_) {
            return *remaining_;
        }
        return parent_.limit();
    }

    bool at_end() {
        if (remaining_) {
            return *remaining_ == 0;
        }
        return parent_.peek() == 0x00;
    }

    std::uint8_t peek() {
        if (remaining_ && *remaining_ == 0) {
            raise_decoding_error(decoding_rule::input_ended);
        }
        return parent_.peek();
    }

    void advance() {
        count(1);
        parent_.advance();
    }

    // The octets that can be read at once: those of the parent's run that belong to this
    // element. Never empty; at the end of the contents it raises decoding_error.
    std::span<std::uint8_t const> contiguous() {
        if (remaining_ && *remaining_ == 0) {
            raise_decoding_error(decoding_rule::input_ended);
        }
        auto const run = parent_.contiguous();
        return remaining_ ? run.first(std::min<std::size_t>(run.size(), *remaining_)) : run;
    }

    void advance(std::size_t octets) {
        count(octets);
        parent_.advance(octets);
    }

private:
    void count(std::size_t octets) {
        if (remaining_) {
            if (octets > *remaining_) {
                raise_decoding_error(decoding_rule::input_ended);
            }
            *remaining_ -= static_cast<std::uint32_t>(octets);
            return;
        }
        if (octets > source().limits().max_element_size - indefinite_read_) {
            raise_decoding_error(decoding_rule::too_large);
        }
        indefinite_read_ += static_cast<std::uint32_t>(octets);
    }

    Parent& parent_;
    std::optional<std::uint32_t> remaining_;
    std::uint32_t indefinite_read_ = 0;
    std::uint32_t depth_;
};

template <octet_reader Reader>
std::uint8_t read_octet(Reader& reader) {
    auto const octet = reader.peek();
    reader.advance();
    return octet;
}

// Identifier octets (X.690 8.1.2). High tag numbers of any length are read; numbers beyond
// 32 bits keep their low 32 bits.
template <octet_reader Reader>
identifier read_identifier(Reader& reader) {
    if (reader.at_end()) {
        raise_decoding_error(decoding_rule::input_ended);
    }
    auto const first = read_octet(reader);
    identifier id{static_cast<tag_class>(first >> 6), first & 0x1Fu, (first & 0x20) != 0, first};
    if ((first & 0x1F) != 0x1F) {
        return id;
    }
    id.first_octet = 0;
    id.number = 0;
    std::uint8_t octet = 0;
    do {
        octet = read_octet(reader);
        id.number = (id.number << 7) | (octet & 0x7Fu);
    } while ((octet & 0x80) != 0);
    return id;
}

// Length octets (X.690 8.1.3): short form, long form of up to four octets (non-minimal forms
// accepted), or 0x80 for the indefinite form.
template <octet_reader Reader>
content_length read_length(Reader& reader) {
    auto const first = read_octet(reader);
    if (first == 0x80) {
        return std::nullopt;
    }
    if ((first & 0x80) == 0) {
        return first;
    }
    auto const count = first & 0x7F;
    if (count > 4) {
        raise_decoding_error(decoding_rule::long_length);
    }
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | read_octet(reader);
    }
    return value;
}

// Passes the contents of an element with a definite length to `sink` run by run, up to the
// element's end. An indefinite length raises decoding_error: primitive encodings always have
// a definite length (X.690 8.1.3.2).
template <octet_reader Reader, class Sink>
void read_definite_contents(Reader& contents, content_length length, Sink&& sink) {
    if (!length) {
        raise_decoding_error(decoding_rule::indefinite_primitive);
    }
    while (!contents.at_end()) {
        auto const run = contents.contiguous();
        sink(run);
        contents.advance(run.size());
    }
}

// How much to reserve for `length` octets. When the input's size is unknown a declared length
// proves nothing, so the buffer then starts small and grows as octets arrive.
inline constexpr std::size_t unproven_length_reservation = 32768;
// What to reserve for the contents of an element of indefinite length.
inline constexpr std::size_t indefinite_length_reservation = 2048;

template <octet_reader Reader>
std::size_t initial_reservation(Reader& contents, std::uint32_t length) {
    return contents.source().limit() ? length
                                     : std::min<std::size_t>(length, unproven_length_reservation);
}

template <octet_reader Reader>
void capture_definite_contents(Reader& contents, content_length length, octet_buffer& out) {
    out.clear();
    if (length) {
        out.reserve(initial_reservation(contents, *length));
    }
    read_definite_contents(contents, length, [&out](auto run) { out.append(run); });
}

// Passes every octet up to the end-of-contents octets of an indefinite-length element to
// `sink`, run by run, and stops before them. Nested elements are walked without recursion;
// nested indefinite-length elements count against the nesting limit.
template <octet_reader Reader, class Sink>
void transfer_to_end_of_contents(Reader& contents, Sink&& sink) {
    auto const& limits = contents.source().limits();
    std::uint32_t const open_limit = limits.max_nesting_depth - contents.depth();
    std::uint32_t open = 0;
    auto const take = [&contents, &sink] {
        std::uint8_t const octet = read_octet(contents);
        sink(std::span<std::uint8_t const>{&octet, 1});
        return octet;
    };
    for (;;) {
        if (contents.peek() == 0x00) {
            if (open == 0) {
                return;
            }
            take();
            if (take() != 0x00) {
                raise_decoding_error(decoding_rule::end_of_contents);
            }
            --open;
            continue;
        }
        auto const first = take();
        if ((first & 0x1F) == 0x1F) {
            while ((take() & 0x80) != 0) {
            }
        }
        auto const length_octet = take();
        if (length_octet == 0x80) {
            if ((first & 0x20) == 0) {
                raise_decoding_error(decoding_rule::indefinite_primitive);
            }
            if (++open > open_limit) {
                raise_decoding_error(decoding_rule::too_deep);
            }
            continue;
        }
        std::uint32_t length = length_octet;
        if ((length_octet & 0x80) != 0) {
            auto const count = length_octet & 0x7F;
            if (count > 4) {
                raise_decoding_error(decoding_rule::long_length);
            }
            length = 0;
            for (int i = 0; i < count; ++i) {
                length = (length << 8) | take();
            }
        }
        while (length > 0) {
            auto const run = contents.contiguous();
            auto const part = run.first(std::min<std::size_t>(run.size(), length));
            sink(part);
            contents.advance(part.size());
            length -= static_cast<std::uint32_t>(part.size());
        }
    }
}

// Leaves an element whose contents were decoded: octets no member claimed are skipped, and
// the end-of-contents octets of an indefinite length are consumed.
template <octet_reader Reader>
void leave_element(Reader& contents) {
    if (contents.definite()) {
        while (!contents.at_end()) {
            contents.advance(contents.contiguous().size());
        }
        return;
    }
    transfer_to_end_of_contents(contents, [](std::span<std::uint8_t const>) {});
    read_octet(contents);
    if (read_octet(contents) != 0x00) {
        raise_decoding_error(decoding_rule::end_of_contents);
    }
}

// Skips the element whose identifier has just been read.
template <octet_reader Reader>
void skip_element(Reader& reader, identifier const& id) {
    auto const length = read_length(reader);
    if (!length && !id.constructed) {
        raise_decoding_error(decoding_rule::indefinite_primitive);
    }
    element_reader contents{reader, length};
    leave_element(contents);
}

} // namespace talvora::asn1

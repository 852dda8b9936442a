#pragma once

// Structured ASN.1 types are described once, as compositions of the templates below, and the
// decoder of each is generated from its description at compile time. A description is a type
// with
//   value_type                                  what the decoder fills
//   matches(identifier)                         whether an element is of this type
//   decode_contents(contents, id, length, value) fills the value from the element's contents
// (a description may instead provide try_decode itself, as choice does). Records are filled
// member by member with the members' own decoders, so a structure's declaration can be read
// side by side with its ASN.1 definition.

#include "talvora/asn1/base_types/any_element.hpp"
#include "talvora/asn1/base_types/octet_string.hpp"
#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/asn1/element_reader.hpp"
#include "talvora/octet_buffer.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace talvora::asn1 {

template <class T>
concept syntax = requires(identifier const& id) {
    typename T::value_type;
    { T::matches(id) } -> std::same_as<bool>;
};

namespace detail {

template <class T, class Reader>
concept decodes_by_itself = requires(Reader& reader, identifier const& id,
                                     typename T::value_type& value) {
    { T::try_decode(reader, id, value) } -> std::same_as<bool>;
};

} // namespace detail

// Decodes the element whose identifier `id` has been read: its length, then its contents
// through a reader of their own, then leaves it (see leave_element).
template <syntax T, octet_reader Reader>
void decode_element(Reader& reader, identifier const& id, typename T::value_type& value) {
    auto const length = read_length(reader);
    element_reader contents{reader, length};
    T::decode_contents(contents, id, length, value);
    leave_element(contents);
}

// False, with nothing consumed, when `id` is not of type T; otherwise decodes the element.
template <syntax T, octet_reader Reader>
bool try_decode(Reader& reader, identifier const& id, typename T::value_type& value) {
    if constexpr (detail::decodes_by_itself<T, Reader>) {
        return T::try_decode(reader, id, value);
    } else {
        if (!T::matches(id)) {
            return false;
        }
        decode_element<T>(reader, id, value);
        return true;
    }
}

// Reads an identifier and decodes an element of type T; anything else is a decoding error.
template <syntax T, octet_reader Reader>
void decode_required(Reader& reader, typename T::value_type& value) {
    auto const id = read_identifier(reader);
    if (!try_decode<T>(reader, id, value)) {
        raise_decoding_error(decoding_rule::unexpected_element);
    }
}

// Decodes the outermost element of a source. Octets after it are not read.
template <syntax T>
typename T::value_type decode(byte_source& source) {
    typename T::value_type value{};
    decode_required<T>(source, value);
    return value;
}

// Decodes an element of type T from octets already in memory (captured from, or contained in,
// another element). The source is read as a byte_source, like the outermost element, so the
// decoders are not instantiated once more for memory_source.
template <syntax T>
void decode_from_memory(octet_buffer const& octets, decoding_limits const& limits,
                        typename T::value_type& value) {
    memory_source source{octets, limits};
    decode_required<T>(static_cast<byte_source&>(source), value);
}

// Decodes T from the contents of a primitive element whose identifier and length octets were
// read by other means: `first_octet` is its identifier octet, `contents` what follows the
// length octets.
template <syntax T>
typename T::value_type decode_contents_from_memory(std::uint8_t first_octet,
                                                   octet_buffer const& contents) {
    memory_source source{contents};
    identifier const id{static_cast<tag_class>(first_octet >> 6), first_octet & 0x1Fu,
                        (first_octet & 0x20) != 0, first_octet};
    typename T::value_type value{};
    T::decode_contents(static_cast<byte_source&>(source), id,
                       static_cast<std::uint32_t>(contents.size()), value);
    return value;
}

// ---- SEQUENCE and its members ----------------------------------------------------------------
//
// Inside a SEQUENCE body the decoder holds at most one identifier that has been read but not
// yet claimed by a member (the lookahead). It is read only when a member needs it and the
// contents have not ended, so nothing past the last present member is ever read. Optional and
// default members test it; a member that claims it decodes the element and clears it.

namespace detail {

template <class>
struct member_pointer;
template <class Record, class Value>
struct member_pointer<Value Record::*> {
    using value = Value;
};
template <auto Field>
using field_type = typename member_pointer<decltype(Field)>::value;

// Makes sure a lookahead is pending; false when the contents have ended.
template <octet_reader Reader>
bool fill_lookahead(Reader& contents, std::optional<identifier>& lookahead) {
    if (!lookahead) {
        if (contents.at_end()) {
            return false;
        }
        lookahead = read_identifier(contents);
    }
    return true;
}

struct member_kind {
    // An optional or default member that is absent leaves the lookahead for the next one.
    static constexpr bool may_leave_lookahead = false;
    // The member takes every remaining octet of the enclosing element.
    static constexpr bool takes_rest = false;
};

} // namespace detail

// A member that must be present.
template <auto Field, syntax Type>
struct required : detail::member_kind {
    static_assert(std::same_as<detail::field_type<Field>, typename Type::value_type>);

    template <octet_reader Reader, class Record>
    static void decode_member(Reader& contents, std::optional<identifier>& lookahead,
                              Record& record) {
        if (!detail::fill_lookahead(contents, lookahead)) {
            raise_decoding_error(decoding_rule::input_ended);
        }
        if (!try_decode<Type>(contents, *lookahead, record.*Field)) {
            raise_decoding_error(decoding_rule::unexpected_element);
        }
        lookahead.reset();
    }
};

// m OPTIONAL: absent when the contents have ended or the next element is not of its type.
template <auto Field, syntax Type>
struct optional_member : detail::member_kind {
    static constexpr bool may_leave_lookahead = true;
    static_assert(
        std::same_as<detail::field_type<Field>, std::optional<typename Type::value_type>>);

    template <octet_reader Reader, class Record>
    static void decode_member(Reader& contents, std::optional<identifier>& lookahead,
                              Record& record) {
        auto& field = record.*Field;
        field.reset();
        if (!detail::fill_lookahead(contents, lookahead) || !Type::matches(*lookahead)) {
            return;
        }
        if (!try_decode<Type>(contents, *lookahead, field.emplace())) {
            raise_decoding_error(decoding_rule::unexpected_element);
        }
        lookahead.reset();
    }
};

// An optional last member: absent only when the contents end before it; any other element in
// its place is a decoding error.
template <auto Field, syntax Type>
struct optional_trailing_member : detail::member_kind {
    static_assert(
        std::same_as<detail::field_type<Field>, std::optional<typename Type::value_type>>);

    template <octet_reader Reader, class Record>
    static void decode_member(Reader& contents, std::optional<identifier>& lookahead,
                              Record& record) {
        auto& field = record.*Field;
        field.reset();
        if (!detail::fill_lookahead(contents, lookahead)) {
            return;
        }
        if (!try_decode<Type>(contents, *lookahead, field.emplace())) {
            raise_decoding_error(decoding_rule::unexpected_element);
        }
        lookahead.reset();
    }
};

// m DEFAULT v: takes `Default` when the contents have ended or the next element is not of
// its type.
template <auto Field, syntax Type, auto Default>
struct default_member : detail::member_kind {
    static constexpr bool may_leave_lookahead = true;
    static_assert(std::same_as<detail::field_type<Field>, typename Type::value_type>);

    template <octet_reader Reader, class Record>
    static void decode_member(Reader& contents, std::optional<identifier>& lookahead,
                              Record& record) {
        if (!detail::fill_lookahead(contents, lookahead) || !Type::matches(*lookahead)) {
            record.*Field = Default;
            return;
        }
        if (!try_decode<Type>(contents, *lookahead, record.*Field)) {
            raise_decoding_error(decoding_rule::unexpected_element);
        }
        lookahead.reset();
    }
};

// What captured_content keeps: every remaining octet of the enclosing element, the member
// decoded from them, and the member's element raw (for an explicit tag, its contents are the
// exact encoding of the inner element).
template <class Value>
struct captured_value {
    octet_buffer octets;
    Value value{};
    any_element element;

    friend bool operator==(captured_value const&, captured_value const&) = default;
};

// The last member of a SEQUENCE, kept both as octets and decoded: takes every remaining
// octet of the enclosing element (the member's identifier and length included), then decodes
// `Type` and the raw element from sources over those octets. It must come first or after a
// member that cannot leave a lookahead pending, since the octets it captures start with the
// member's identifier.
template <auto Field, syntax Type>
struct captured_content : detail::member_kind {
    static constexpr bool takes_rest = true;
    static_assert(
        std::same_as<detail::field_type<Field>, captured_value<typename Type::value_type>>);

    template <octet_reader Reader, class Record>
    static void decode_member(Reader& contents, std::optional<identifier>&, Record& record) {
        auto& field = record.*Field;
        octet_buffer octets;
        auto const append = [&octets](std::span<std::uint8_t const> run) { octets.append(run); };
        if (contents.definite()) {
            octets.reserve(initial_reservation(
                contents, static_cast<std::uint32_t>(contents.limit().value_or(0))));
            while (!contents.at_end()) {
                auto const run = contents.contiguous();
                append(run);
                contents.advance(run.size());
            }
        } else {
            octets.reserve(indefinite_length_reservation);
            transfer_to_end_of_contents(contents, append);
        }
        auto const& limits = contents.source().limits();
        decode_from_memory<Type>(octets, limits, field.value);
        decode_from_memory<any_element>(octets, limits, field.element);
        field.octets = std::move(octets);
    }
};

// SEQUENCE { members... } into `Record`. Octets left after the last member (an element no
// member claimed, or members that are not declared) are skipped when the element is left.
template <class Record, class... Members>
struct sequence {
    using value_type = Record;
    static constexpr bool constructed_form = true;

    static bool matches(identifier const& id) { return id.first_octet == 0x30; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length,
                                Record& record) {
        std::optional<identifier> lookahead;
        (Members::decode_member(contents, lookahead, record), ...);
        if (lookahead) {
            skip_element(contents, *lookahead);
        }
    }

private:
    static constexpr bool captured_member_is_placed_well() {
        constexpr std::size_t count = sizeof...(Members);
        if constexpr (count == 0) {
            return true;
        } else {
            constexpr bool leaves[] = {Members::may_leave_lookahead...};
            constexpr bool rest[] = {Members::takes_rest...};
            for (std::size_t i = 0; i < count; ++i) {
                if (rest[i] && (i + 1 != count || (i > 0 && leaves[i - 1]))) {
                    return false;
                }
            }
            return true;
        }
    }
    static_assert(captured_member_is_placed_well(),
                  "captured_content must be last, after a member that claims its element");
};

// ---- SEQUENCE OF, SET OF ---------------------------------------------------------------------

// Elements in the order read; every element must be of type `Element`. SET OF does not check
// the DER order of its elements.
template <std::uint8_t FirstOctet, syntax Element>
struct list_of {
    using value_type = std::vector<typename Element::value_type>;
    static constexpr bool constructed_form = true;

    static bool matches(identifier const& id) { return id.first_octet == FirstOctet; }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length,
                                value_type& value) {
        value.clear();
        while (!contents.at_end()) {
            auto const element_id = read_identifier(contents);
            if (!try_decode<Element>(contents, element_id, value.emplace_back())) {
                raise_decoding_error(decoding_rule::unexpected_element);
            }
        }
    }
};

template <syntax Element>
struct sequence_of : list_of<0x30, Element> {};

template <syntax Element>
struct set_of : list_of<0x31, Element> {};

// ---- CHOICE and tagging ----------------------------------------------------------------------

// CHOICE { alternatives... }: the first alternative, in declaration order, that matches the
// identifier is decoded; the variant's index says which one it was.
template <syntax... Alternatives>
struct choice {
    using value_type = std::variant<typename Alternatives::value_type...>;

    static bool matches(identifier const& id) { return (Alternatives::matches(id) || ...); }

    template <octet_reader Reader>
    static bool try_decode(Reader& reader, identifier const& id, value_type& value) {
        return try_alternatives(reader, id, value, std::index_sequence_for<Alternatives...>{});
    }

private:
    template <octet_reader Reader, std::size_t... I>
    static bool try_alternatives(Reader& reader, identifier const& id, value_type& value,
                                 std::index_sequence<I...>) {
        return (try_alternative<I>(reader, id, value) || ...);
    }

    template <std::size_t I, octet_reader Reader>
    static bool try_alternative(Reader& reader, identifier const& id, value_type& value) {
        using alternative = std::tuple_element_t<I, std::tuple<Alternatives...>>;
        if (!alternative::matches(id)) {
            return false;
        }
        return asn1::try_decode<alternative>(reader, id, value.template emplace<I>());
    }
};

namespace detail {

inline bool is_context_tag(identifier const& id, std::uint32_t number, bool constructed) {
    return id.cls == tag_class::context_specific && id.number == number &&
           id.constructed == constructed;
}

} // namespace detail

// [n] EXPLICIT T: a constructed context tag wrapping a complete element of type T. An inner
// element that is not of type T (for a choice: that matches no alternative) is a decoding
// error.
template <std::uint32_t Number, syntax T>
struct explicit_tag {
    using value_type = typename T::value_type;
    static constexpr bool constructed_form = true;

    static bool matches(identifier const& id) { return detail::is_context_tag(id, Number, true); }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const&, content_length,
                                value_type& value) {
        decode_required<T>(contents, value);
    }
};

// [n] IMPLICIT T: the context tag replaces T's own identifier, in T's form.
template <std::uint32_t Number, syntax T>
struct implicit_tag {
    using value_type = typename T::value_type;
    static constexpr bool constructed_form = T::constructed_form;

    static bool matches(identifier const& id) {
        return detail::is_context_tag(id, Number, constructed_form);
    }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const& id, content_length length,
                                value_type& value) {
        T::decode_contents(contents, id, length, value);
    }
};

// ---- OCTET STRING holding an encoded value ---------------------------------------------------

template <class Value>
struct contained_value {
    octet_buffer octets;
    Value value{};

    friend bool operator==(contained_value const&, contained_value const&) = default;
};

// OCTET STRING (CONTAINING T): the octets, and T decoded from them as an element of its own.
template <syntax T>
struct octet_string_containing {
    using value_type = contained_value<typename T::value_type>;
    static constexpr bool constructed_form = false;

    static bool matches(identifier const& id) { return octet_string::matches(id); }

    template <octet_reader Reader>
    static void decode_contents(Reader& contents, identifier const& id, content_length length,
                                value_type& value) {
        octet_string::decode_contents(contents, id, length, value.octets);
        decode_from_memory<T>(value.octets, contents.source().limits(), value.value);
    }
};

} // namespace talvora::asn1

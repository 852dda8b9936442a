#pragma once

#include "talvora/pdf/pdf_update_basis.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora::pdf {

// A PDF object as the cross-reference reader needs it.
struct pdf_value {
    enum class type : std::uint8_t {
        null,
        boolean,
        integer,
        real,
        string,
        name,
        array,
        dictionary,
        reference
    };

    type kind = type::null;
    std::int64_t integer = 0;
    object_id reference;
    // A name (with #xx escapes decoded), a string's bytes, a real's digits.
    std::string text;
    // An array's items; a dictionary's values, under the keys of the same index.
    std::vector<pdf_value> items;
    std::vector<std::string> keys;

    // A dictionary's value under `key`, or nothing.
    pdf_value const* find(std::string_view key) const;
    bool is_name(std::string_view name) const { return kind == type::name && text == name; }
    std::optional<std::int64_t> as_integer() const {
        return kind == type::integer ? std::optional{integer} : std::nullopt;
    }
};

// Parses objects from a window of the file that starts at `base` (offsets in errors are
// base + position). Reaching the window's end inside an object throws truncated_input;
// anything that is not PDF object syntax is damage.
class object_parser {
public:
    object_parser(std::string_view window, std::uint64_t base) : window_{window}, base_{base} {}

    pdf_value value();
    // "N G obj"; damage when it is not there.
    object_id object_header();
    // The same, but nothing (and nothing taken) when it is not there.
    std::optional<object_id> try_object_header();
    // True and past it when the next token is `word` followed by a delimiter.
    bool keyword(std::string_view word);
    // A non-negative integer (an offset or count of a cross-reference table).
    std::int64_t unsigned_integer();
    void skip_white_space_and_comments();
    // Past one end of line: CR LF, LF or CR.
    void skip_end_of_line();
    std::size_t position() const noexcept { return at_; }

private:
    std::uint8_t peek() const;
    std::uint8_t take();
    pdf_value value(std::size_t depth);
    pdf_value number_or_reference();
    std::optional<object_id> reference_after(std::int64_t number);
    pdf_value name();
    pdf_value literal_string();
    void literal_escape(std::string& text);
    pdf_value hexadecimal_string();
    pdf_value array(std::size_t depth);
    pdf_value dictionary(std::size_t depth);
    pdf_value word();
    [[noreturn]] void damaged() const;

    std::string_view window_;
    std::uint64_t base_;
    std::size_t at_ = 0;
};

} // namespace talvora::pdf

#pragma once

#include "talvora/pdf/byte_source.hpp"
#include "talvora/pdf/octet_lexer.hpp"
#include "talvora/pdf/pdf_update_basis.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvora::pdf::parsing {

// Turns the lexer's tokens into composites (objects, references, cross-reference entries
// and pointers) and key/value pairs, and collects the facts of a pdf_update_basis: the
// catalogs by object, the first page object in the order met, the last trailer's /Root,
// /Info and /Size, and the last startxref. Captured dictionaries are read back from
// `source`, which must hold the octets the tokens came from.
class document_scanner final : public octet::token_sink {
public:
    explicit document_scanner(byte_source const& source, object_id current_object = {})
        : source_{source}, current_object_{current_object} {}

    void on_token(octet::token const& delivered) override;
    std::uint64_t stream_length() const override { return armed_length_; }

    pdf_update_basis const& basis() const noexcept { return basis_; }
    // The catalog dictionary captured under `id` (nothing when none was, or it was too
    // large to keep).
    std::optional<std::string> catalog(object_id id) const;
    bool page_found() const noexcept { return page_found_; }

private:
    enum class run_state : std::uint8_t {
        idle,
        integer,
        integer_space,
        two_integers,
        two_integers_space,
        startxref,
        startxref_space,
    };
    enum class capture_kind : std::uint8_t { none, catalog, page };
    struct frame {
        bool dictionary = false;
        bool trailer = false;
        bool key_pending = false;
        bool container_value = false;
        std::string key;
        std::uint64_t start = 0;
        std::uint64_t key_start = 0;
        capture_kind capture = capture_kind::none;
        std::uint64_t capture_from = 0;
        std::uint64_t prefix_end = 0;
    };

    bool take_plain_run_token(octet::token const& t);
    bool take_plain_integer(octet::token const& t);
    bool take_plain_name();
    bool values_pass_by() const;
    // Out of line, so that the path of the commonest tokens stays short.
    [[gnu::noinline]] void take_token(octet::token const& t);
    bool advance_run_over_space();
    bool advance_run(octet::token const& t);
    bool advance_after_two_integers(octet::token const& t);
    void flush_held();
    octet::token composite(octet::token_class kind, octet::token const& last) const;
    void dispatch(octet::token const& t);
    void take_value(octet::token const& t);
    void open_container(octet::token const& t, bool dictionary);
    void close_container(octet::token const& t);
    void take_pair(frame& in, octet::token const& value);
    void take_trailer_pair(frame const& in, octet::token const& value);
    void start_capture(frame& in, capture_kind kind, octet::token const& value);
    void end_capture(frame const& in, std::uint64_t close);

    byte_source const& source_;
    pdf_update_basis basis_;
    object_id current_object_;
    run_state run_ = run_state::idle;
    // The integers of a run, without their digits.
    octet::token held_[2];
    bool after_xref_ = false;
    bool trailer_pending_ = false;
    bool page_found_ = false;
    std::uint64_t armed_length_ = 0;
    std::vector<frame> stack_;
    std::size_t untracked_depth_ = 0;
    std::map<object_id, std::optional<std::string>> catalogs_;
};

} // namespace talvora::pdf::parsing

/*
 * Turns lexer tokens into composites with a small run state machine: up to two integers are held
 * until the following token decides whether they start "n g obj", "n g R", a cross-reference entry
 * or section header, or are dispatched as plain integers. Dispatched tokens drive a stack of array
 * and dictionary frames that pairs dictionary keys with values; the pairs arm /Length for the next
 * stream, record trailer facts, and mark byte ranges from which catalog and page dictionaries are
 * rebuilt. on_token first tries a fast path for white space, integers and names that no dictionary
 * takes, and sends everything else through take_token. Containers nested past a limit are only
 * counted.
 */
#include "talvora/pdf/document_scanner.hpp"

#include "talvora/pdf/limits.hpp"

#include <algorithm>
#include <limits>

namespace talvora::pdf::parsing {
namespace {

using octet::token;
using octet::token_class;

// Out-of-range values saturate: 3000000000 becomes 2147483647.
std::int32_t narrow_to_int32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Negative values become 0, values above 4294967295 become 4294967295.
std::uint32_t narrow_to_uint32(std::int64_t value) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

object_id id_of(token const& t) {
    return {narrow_to_int32(t.number), narrow_to_int32(t.second)};
}

// Tokens after which a cross-reference table may still go on.
bool continues_xref_table(token_class kind) {
    switch (kind) {
    case token_class::xref:
    case token_class::xref_section:
    case token_class::in_use_entry:
    case token_class::free_entry:
    case token_class::integer:
    case token_class::whitespace:
    case token_class::comment:
        return true;
    default:
        return false;
    }
}

// Keeps where an integer of a run lies and its value; its digits are not needed.
void hold(token& held, token const& integer) {
    held.kind = integer.kind;
    held.start = integer.start;
    held.length = integer.length;
    held.number = integer.number;
}

} // namespace

void document_scanner::on_token(token const& delivered) {
    // The fast path must leave the state exactly as take_token would, so it declines any case it
    // cannot finish itself.
    if (!take_plain_run_token(delivered)) {
        take_token(delivered);
    }
}

// Most of the text between streams is numbers and names that are no dictionary's keys or
// values, and the white space between them: they only move the run on. Returns false for
// every other token, which take_token handles; what this takes, take_token would do the
// same with.
bool document_scanner::take_plain_run_token(token const& t) {
    switch (t.kind) {
    case token_class::whitespace:
        // White space outside a run changes nothing.
        return run_ == run_state::idle || advance_run_over_space();
    case token_class::integer:
        // In the integer and two_integers states (no white space yet) this declines, and
        // take_token flushes the held integers.
        return take_plain_integer(t);
    case token_class::name:
        return take_plain_name();
    default:
        return false;
    }
}

bool document_scanner::take_plain_integer(token const& t) {
    switch (run_) {
    case run_state::idle:
        hold(held_[0], t);
        run_ = run_state::integer;
        return true;
    case run_state::integer_space:
        hold(held_[1], t);
        run_ = run_state::two_integers;
        return true;
    case run_state::two_integers_space:
        // A third integer: the two held are dispatched as plain values, and it starts a
        // run of its own.
        if (after_xref_ || !values_pass_by()) {
            // After xref a third integer makes a section header, and inside a tracked dictionary
            // the held integers may be a value, so both need the full path.
            return false;
        }
        // The held integers are dropped unsent: here dispatch would only clear trailer_pending_
        // and then take_value would pass them by, which this does directly.
        trailer_pending_ = false;
        hold(held_[0], t);
        run_ = run_state::integer;
        return true;
    default:
        return false;
    }
}

// A name that is no dictionary's key or value ends the run: the integers held are
// dispatched as plain values, and so is the name.
bool document_scanner::take_plain_name() {
    // After startxref the name must go through advance_run, and a dictionary may take the name as
    // key or value; both cases go to take_token.
    if (run_ == run_state::startxref || run_ == run_state::startxref_space || !values_pass_by()) {
        return false;
    }
    // Dropping the held integers and the name is what dispatch would do here: a name does not
    // continue a cross-reference table, the trailer flag clears, and take_value ignores them all.
    run_ = run_state::idle;
    after_xref_ = false;
    trailer_pending_ = false;
    return true;
}

// True when no dictionary entry takes the next value.
bool document_scanner::values_pass_by() const {
    // Arrays never take values, and beyond the nesting limit nothing is tracked.
    return stack_.empty() || untracked_depth_ > 0 || !stack_.back().dictionary;
}

void document_scanner::take_token(token const& delivered) {
    // White space that moves a run on is consumed; any other white space goes to advance_run and,
    // if untaken, to dispatch.
    if (delivered.kind == token_class::whitespace && advance_run_over_space()) {
        return;
    }
    if (!advance_run(delivered)) {
        dispatch(delivered);
    }
}

std::optional<std::string> document_scanner::catalog(object_id id) const {
    auto const found = catalogs_.find(id);
    // A found entry may itself be empty when the dictionary was too large to keep.
    return found == catalogs_.end() ? std::nullopt : found->second;
}

// White space after one or two integers of a run, or after startxref, moves the run on.
bool document_scanner::advance_run_over_space() {
    switch (run_) {
    case run_state::integer:
        run_ = run_state::integer_space;
        return true;
    case run_state::two_integers:
        run_ = run_state::two_integers_space;
        return true;
    case run_state::startxref:
        run_ = run_state::startxref_space;
        return true;
    case run_state::idle:
    case run_state::integer_space:
    case run_state::two_integers_space:
    case run_state::startxref_space:
        // A second white space in these states is not absorbed here and falls through to
        // advance_run.
        return false;
    }
    return false;
}

// The integer-run states for every token but white space that moves a run on: true when
// the token was taken into a run (and any composite it completed was dispatched).
bool document_scanner::advance_run(token const& t) {
    // For "12 0 obj": 12 is held (integer), white space gives integer_space, 0 is held
    // (two_integers), white space gives two_integers_space, and obj makes an object composite.
    switch (run_) {
    case run_state::idle:
        if (t.kind == token_class::integer) {
            hold(held_[0], t);
            run_ = run_state::integer;
            return true;
        }
        if (t.kind == token_class::startxref) {
            dispatch(t);
            run_ = run_state::startxref;
            return true;
        }
        return false;
    case run_state::integer:
        break;
    case run_state::integer_space:
        if (t.kind == token_class::integer) {
            hold(held_[1], t);
            run_ = run_state::two_integers;
            return true;
        }
        break;
    case run_state::two_integers:
        break;
    case run_state::two_integers_space:
        if (advance_after_two_integers(t)) {
            return true;
        }
        break;
    case run_state::startxref:
        // No space after startxref: the token is simply tried again from idle.
        run_ = run_state::idle;
        return advance_run(t);
    case run_state::startxref_space:
        run_ = run_state::idle;
        if (t.kind == token_class::integer) {
            // "startxref 1234" becomes one xref_pointer token covering only the integer.
            dispatch(composite(token_class::xref_pointer, t));
            return true;
        }
        return advance_run(t);
    }
    flush_held();
    return advance_run(t);
}

bool document_scanner::advance_after_two_integers(token const& t) {
    token_class kind{};
    switch (t.kind) {
    case token_class::obj:
        kind = token_class::object;
        break;
    case token_class::ref:
        kind = token_class::reference;
        break;
    case token_class::in_use_ent:
        kind = token_class::in_use_entry;
        break;
    case token_class::free_ent:
        kind = token_class::free_entry;
        break;
    case token_class::integer:
        // Outside a cross-reference table three integers in a row are plain values.
        if (!after_xref_) {
            return false;
        }
        run_ = run_state::idle;
        // For "0 6 0000000000 65535 f" after xref, the held 0 and 6 become a section header and
        // the third integer starts the run that f turns into a free entry.
        dispatch(composite(token_class::xref_section, held_[1]));
        return advance_run(t);
    default:
        // Any other token ends the run; advance_run then flushes the held integers.
        return false;
    }
    // The composite spans from the first held integer through the keyword.
    run_ = run_state::idle;
    dispatch(composite(kind, t));
    return true;
}

void document_scanner::flush_held() {
    run_state const was = run_;
    run_ = run_state::idle;
    // The startxref states hold no integers, so nothing is flushed from them.
    if (was == run_state::idle || was == run_state::startxref ||
        was == run_state::startxref_space) {
        return;
    }
    dispatch(held_[0]);
    if (was == run_state::two_integers || was == run_state::two_integers_space) {
        dispatch(held_[1]);
    }
}

// The composite of the held integers that ends with `last`.
token document_scanner::composite(token_class kind, token const& last) const {
    token made;
    made.kind = kind;
    // Other composites start at the first held integer; "12 0 R" at byte 100 ends at 106, so its
    // length is 6.
    if (kind == token_class::xref_pointer) {
        made.start = last.start;
        made.number = last.number;
    } else {
        made.start = held_[0].start;
        made.number = held_[0].number;
        made.second = held_[1].number;
    }
    made.length = last.end() - made.start;
    return made;
}

void document_scanner::dispatch(token const& t) {
    // after_xref_ survives only tokens that can sit inside a table; trailer_pending_ survives only
    // until the dictionary that opens the trailer, which open_container clears.
    if (!continues_xref_table(t.kind)) {
        after_xref_ = false;
    }
    if (t.kind != token_class::whitespace && t.kind != token_class::comment &&
        t.kind != token_class::dictionary_begin && t.kind != token_class::trailer) {
        trailer_pending_ = false;
    }
    switch (t.kind) {
    case token_class::whitespace:
    case token_class::comment:
        return;
    case token_class::array_begin:
        return open_container(t, false);
    case token_class::dictionary_begin:
        return open_container(t, true);
    case token_class::array_end:
    case token_class::dictionary_end:
        return close_container(t);
    case token_class::xref:
        after_xref_ = true;
        break;
    case token_class::trailer:
        trailer_pending_ = true;
        break;
    case token_class::object:
        // Only a top-level object changes the current object; resetting armed_length_ keeps an
        // earlier object's /Length from applying to this object's stream.
        if (stack_.empty() && untracked_depth_ == 0) {
            current_object_ = id_of(t);
            armed_length_ = 0;
        }
        break;
    case token_class::xref_pointer:
        // Each startxref overwrites the last one, so the last in the file wins; a negative value
        // becomes 0.
        basis_.previous_xref_offset = narrow_to_uint32(t.number);
        break;
    default:
        break;
    }
    // Every token that is not white space, a comment or a container delimiter reaches take_value,
    // composites included.
    take_value(t);
}

void document_scanner::take_value(token const& t) {
    if (values_pass_by()) {
        return;
    }
    frame& top = stack_.back();
    // With a key pending, any token, even a name, is its value; otherwise only a name becomes a
    // key and other tokens are ignored.
    if (top.key_pending) {
        top.key_pending = false;
        take_pair(top, t);
    } else if (t.kind == token_class::name) {
        top.key_pending = true;
        top.key = t.text;
        top.key_start = t.start;
    }
}

void document_scanner::open_container(token const& t, bool dictionary) {
    bool const trailer = dictionary && trailer_pending_;
    trailer_pending_ = false;
    // Past the limit a container is only counted, and its matching close decrements the count.
    if (untracked_depth_ > 0 || stack_.size() >= limits.scanner_nesting) {
        ++untracked_depth_;
        return;
    }
    // The container is the value of a pending key; the flag lets close_container finish that key.
    if (!stack_.empty() && stack_.back().key_pending) {
        stack_.back().container_value = true;
    }
    frame opened;
    opened.dictionary = dictionary;
    opened.trailer = trailer;
    opened.start = t.start;
    stack_.push_back(std::move(opened));
}

void document_scanner::close_container(token const& t) {
    if (untracked_depth_ > 0) {
        --untracked_depth_;
        return;
    }
    if (stack_.empty()) {
        return;
    }
    // A captured dictionary ends at the start of its closing delimiter.
    if (stack_.back().capture != capture_kind::none) {
        end_capture(stack_.back(), t.start);
    }
    stack_.pop_back();
    // The closed container was a key's value, so the enclosing dictionary expects a new key next.
    if (!stack_.empty() && stack_.back().container_value) {
        stack_.back().container_value = false;
        stack_.back().key_pending = false;
    }
}

void document_scanner::take_pair(frame& in, token const& value) {
    // Trailer pairs also go through the general checks below.
    if (in.trailer) {
        take_trailer_pair(in, value);
    }
    if (in.key == "Length") {
        // A /Length that is not a positive direct integer, such as an indirect reference, arms 0.
        armed_length_ = value.kind == token_class::integer && value.number > 0
                            ? static_cast<std::uint64_t>(value.number)
                            : 0;
    } else if (in.key == "Type" && value.kind == token_class::name) {
        if (value.text == "Catalog") {
            start_capture(in, capture_kind::catalog, value);
        } else if (value.text == "Page" && !page_found_) {
            page_found_ = true;
            basis_.page_object = current_object_;
            start_capture(in, capture_kind::page, value);
        }
    }
}

void document_scanner::take_trailer_pair(frame const& in, token const& value) {
    if (in.key == "Root" && value.kind == token_class::reference) {
        basis_.root_object = id_of(value);
        // Only a catalog captured before this trailer is found; otherwise, or when it was too
        // large, the basis gets an empty string.
        basis_.catalog_dictionary = catalog(basis_.root_object).value_or(std::string{});
    } else if (in.key == "Info" && value.kind == token_class::reference) {
        basis_.info_object = id_of(value);
    } else if (in.key == "Size" && value.kind == token_class::integer) {
        // /Size is the next object number, and a new object starts at generation 0.
        basis_.next_object_number = narrow_to_uint32(value.number);
        basis_.next_generation = 0;
    }
}

void document_scanner::start_capture(frame& in, capture_kind kind, token const& value) {
    in.capture = kind;
    // The /Type entry is cut out: the prefix ends where its key starts and the rest resumes after
    // its value.
    in.prefix_end = in.key_start;
    in.capture_from = value.end();
}

// The dictionary rebuilt from "<</Type/..." with the entries before /Type and those after
// its value, up to the closing ">>" at `close`.
void document_scanner::end_capture(frame const& in, std::uint64_t close) {
    bool const is_catalog = in.capture == capture_kind::catalog;
    std::uint64_t const prefix_start = in.start + 2;
    // For "<</A 1/Type/Page/B 2>>" at byte 100: the prefix runs 102 to 106 and the rest 116 to
    // 120, so size is 8.
    std::uint64_t const size = (in.prefix_end - prefix_start) + (close - in.capture_from);
    std::optional<std::string> text;
    // A dictionary over the limit is not read back: the page gets an empty string and the catalog
    // an empty entry.
    if (size <= limits.captured_dictionary) {
        text = is_catalog ? "<</Type/Catalog " : "<</Type/Page ";
        *text += source_.read_range(prefix_start, in.prefix_end - prefix_start);
        *text += source_.read_range(in.capture_from, close - in.capture_from);
    }
    if (!is_catalog) {
        basis_.page_dictionary = text.value_or(std::string{});
    } else if (catalogs_.size() < limits.catalog_captures || catalogs_.contains(current_object_)) {
        catalogs_[current_object_] = std::move(text);
    }
}

} // namespace talvora::pdf::parsing

/*
 * Finds and parses objects by number through the cross-reference data. locate picks a path from
 * the entry: an in-file object is parsed at its offset with a growing window and its header is
 * checked, while an object in an object stream is found through that stream's directory after the
 * stream is loaded and decoded. Only the last loaded object stream is cached, and every decode
 * adds to a running total checked against limits.decoded_object_streams. Reading a stream with an
 * indirect /Length calls back into read, so resolve_length bounds that recursion with a depth
 * counter.
 */
#include "talvora/pdf/object_reader.hpp"

#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/limits.hpp"
#include "talvora/pdf/parse_window.hpp"
#include "talvora/pdf/stream_decoding.hpp"
#include "talvora/pdf/stream_object.hpp"

#include <limits>

namespace talvora::pdf {
namespace {

constexpr localisation::catalogue_message missing_object{
    localisation::uncatalogued, L"An object the file refers to is not in it"};
constexpr localisation::catalogue_message misplaced_object{
    localisation::uncatalogued, L"The cross-reference data points to another object"};
constexpr localisation::catalogue_message bad_object_stream{
    localisation::uncatalogued, L"An object stream whose /Type, /N or /First is wrong"};
constexpr localisation::catalogue_message too_much_decoding{
    localisation::uncatalogued, L"More object stream data than the reader decodes for one file"};
constexpr localisation::catalogue_message bad_length_object{
    localisation::uncatalogued, L"An indirect /Length that is not a non-negative integer"};

// Indirect lengths may lead through object streams whose own lengths are indirect.
constexpr std::size_t max_length_depth = 4;

} // namespace

located_object object_reader::locate(object_id id) {
    // Numbers of 0 and below are never looked up, so 0/0 and negative numbers count as missing.
    auto const entry = id.number > 0 ? xref_.find(id.number) : std::nullopt;
    if (!entry || entry->where == xref_entry::place::free) {
        raise_damaged_object(missing_object, id);
    }
    return entry->where == xref_entry::place::in_file ? in_file(id, *entry)
                                                      : in_object_stream(id, *entry);
}

located_object object_reader::in_file(object_id id, xref_entry const& entry) {
    // The table's generation must equal the one asked for; a reference with another generation is
    // reported as missing.
    if (entry.generation != static_cast<std::uint32_t>(id.generation)) {
        raise_damaged_object(missing_object, id);
    }
    located_object found;
    found.id = id;
    found.begin = entry.offset;
    // parse_at retries with a larger window while the object runs past the bytes read; the
    // lambda's return value becomes end, an absolute file offset one past the object's value.
    found.end = parse_at(source_, entry.offset, [&](object_parser& parser) {
        if (parser.try_object_header() != id) {
            raise_damaged_object(misplaced_object, id);
        }
        found.value = parser.value();
        return entry.offset + parser.position();
    });
    return found;
}

located_object object_reader::in_object_stream(object_id id, xref_entry const& entry) {
    // For an object-stream entry, offset holds the stream's object number and generation holds the
    // object's index in its directory; the object itself must have generation 0.
    if (id.generation != 0 || entry.offset > std::numeric_limits<std::int32_t>::max()) {
        raise_damaged_object(missing_object, id);
    }
    object_stream const& stream = load_object_stream(static_cast<std::int32_t>(entry.offset));
    if (entry.generation >= stream.directory.size() ||
        stream.directory[entry.generation].first != id.number) {
        raise_damaged_object(misplaced_object, id);
    }
    // begin is an offset into the decoded data: /First plus the directory offset, so /First 40 and
    // offset 12 give 52.
    std::uint64_t const begin =
        stream.first + static_cast<std::uint64_t>(stream.directory[entry.generation].second);
    // An offset at or past the data's end means the directory is wrong, so the stream, not the
    // object, is named as damaged.
    if (begin >= stream.data->size()) {
        raise_damaged_object(bad_object_stream, {stream.number, 0});
    }
    located_object found;
    found.id = id;
    found.object_stream_data = stream.data;
    found.begin = begin;
    // position() counts from the window's start, hence begin + position(); the base only makes
    // damage reports name offsets in the decoded data.
    object_parser parser{std::string_view{*stream.data}.substr(begin), begin};
    try {
        found.value = parser.value();
    } catch (truncated_input const&) {
        raise_damaged_object(bad_object_stream, {stream.number, 0});
    }
    found.end = begin + parser.position();
    return found;
}

object_reader::object_stream const& object_reader::load_object_stream(std::int32_t number) {
    // The cache holds one stream: objects alternating between two streams decode each again every
    // time, which the decoded_ budget bounds.
    if (cached_stream_ && cached_stream_->number == number) {
        return *cached_stream_;
    }
    object_id const id{number, 0};
    auto const entry = xref_.find(number);
    // An object stream must itself be an in-file object of generation 0; a stream stored inside
    // another object stream is refused.
    if (!entry || entry->where != xref_entry::place::in_file || entry->generation != 0) {
        raise_damaged_object(missing_object, id);
    }
    stream_object const stream = read_stream_object(
        source_, entry->offset, [this](object_id length) { return resolve_length(length); });
    if (stream.id != id) {
        raise_damaged_object(misplaced_object, id);
    }
    pdf_value const* const type = stream.dictionary.find("Type");
    auto const count =
        stream.dictionary.find("N") ? stream.dictionary.find("N")->as_integer() : std::nullopt;
    auto const first = stream.dictionary.find("First")
                           ? stream.dictionary.find("First")->as_integer()
                           : std::nullopt;
    if (type == nullptr || !type->is_name("ObjStm") || !count || !first || *count < 0 ||
        *first < 0) {
        raise_damaged_object(bad_object_stream, id);
    }
    object_stream loaded;
    loaded.number = number;
    loaded.first = static_cast<std::uint64_t>(*first);
    loaded.data = std::make_shared<std::string const>(
        decode_stream(source_, stream.data_offset, stream.length, stream.dictionary));
    // The total grows before the checks below, so a stream refused afterwards still uses up the
    // budget.
    decoded_ += loaded.data->size();
    if (decoded_ > limits.decoded_object_streams) {
        raise_damaged_object(too_much_decoding, id);
    }
    // A count above the data size cannot fit in it, and refusing it keeps a huge /N from driving
    // the loop below.
    if (loaded.first > loaded.data->size() ||
        static_cast<std::uint64_t>(*count) > loaded.data->size()) {
        raise_damaged_object(bad_object_stream, id);
    }
    // The directory is parsed only from the octets before /First: pairs of object number and
    // offset relative to /First.
    object_parser parser{std::string_view{*loaded.data}.substr(0, loaded.first), 0};
    try {
        for (std::int64_t i = 0; i < *count; ++i) {
            std::int64_t const object = parser.unsigned_integer();
            std::int64_t const offset = parser.unsigned_integer();
            loaded.directory.emplace_back(object, offset);
        }
    } catch (truncated_input const&) {
        raise_damaged_object(bad_object_stream, id);
    }
    // Replacing the cache frees the previous data only once no located_object still holds it
    // through object_stream_data.
    cached_stream_ = std::move(loaded);
    return *cached_stream_;
}

std::int64_t object_reader::resolve_length(object_id id) {
    // Up to four nested /Length reads are allowed and the fifth is refused, which also stops a
    // length that leads back to its own stream from recursing without end.
    if (length_depth_ >= max_length_depth) {
        raise_damaged_object(bad_length_object, id);
    }
    ++length_depth_;
    // The guard lowers the counter on every exit, including when read or the check below throws.
    struct depth_guard {
        std::size_t& depth;
        ~depth_guard() { --depth; }
    } const guard{length_depth_};
    auto const value = read(id).as_integer();
    if (!value || *value < 0) {
        raise_damaged_object(bad_length_object, id);
    }
    return *value;
}

} // namespace talvora::pdf

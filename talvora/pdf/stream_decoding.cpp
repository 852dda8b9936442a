/*
 * Decodes the data of cross-reference and object streams read from a byte_source. decode_stream
 * takes the single filter and parameter entries from the stream dictionary and either reads the
 * raw bytes or inflates them with zlib, in scan_buffer-sized pieces. It then undoes a PNG
 * predictor if one is set. Every refusal goes through raise_damaged with the offset where the
 * problem was found, and the decoded size is capped at limits.decoded_stream.
 */
#include "talvora/pdf/stream_decoding.hpp"

#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/limits.hpp"
#include "talvora/utils/cancellation.hpp"

#include <cstdlib>
#include <memory>
#include <vector>
#include <zlib.h>

namespace talvora::pdf {
namespace {

constexpr localisation::catalogue_message unsupported_filter{
    localisation::uncatalogued, L"A stream filter other than FlateDecode"};
constexpr localisation::catalogue_message unsupported_predictor{
    localisation::uncatalogued, L"A stream predictor other than the PNG predictors"};
constexpr localisation::catalogue_message bad_compressed_data{
    localisation::uncatalogued, L"Compressed stream data that does not decompress"};
constexpr localisation::catalogue_message stream_too_large{
    localisation::uncatalogued, L"A cross-reference or object stream too large to decode"};
constexpr localisation::catalogue_message bad_predictor_row{
    localisation::uncatalogued, L"A predictor row of an unknown type or incomplete"};

// The deleter ends zlib's inflate state before freeing the z_stream, so zlib's internal buffers
// are released on every way out of inflate_stream, including an early exit through raise_damaged.
struct inflater_deleter {
    void operator()(z_stream* stream) const noexcept {
        inflateEnd(stream);
        delete stream;
    }
};
using inflater = std::unique_ptr<z_stream, inflater_deleter>;

// make_unique value-initialises the z_stream, so zalloc, zfree and opaque are null and zlib uses
// its default allocator, as inflateInit requires. The pointer moves into the inflater only after a
// successful init, so inflateEnd never runs on a stream whose init failed.
inflater make_inflater(std::uint64_t offset) {
    auto stream = std::make_unique<z_stream>();
    if (inflateInit(stream.get()) != Z_OK) {
        raise_damaged(bad_compressed_data, offset);
    }
    return inflater{stream.release()};
}

// Input is refilled only once zlib has consumed all of it, and each inflate call gets the whole
// output buffer again, whose filled part is appended. Example: with length 100 and a 64-byte
// buffer, the reads take 64 bytes and then 36. If all input is used up without Z_STREAM_END, the
// output so far is returned as it is.
std::string inflate_stream(byte_source const& source, std::uint64_t offset, std::uint64_t length) {
    inflater const stream = make_inflater(offset);
    std::vector<std::uint8_t> input(limits.scan_buffer);
    std::vector<std::uint8_t> output(limits.scan_buffer);
    std::string decoded;
    std::uint64_t read = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        utils::throw_if_cancelled();
        if (stream->avail_in == 0) {
            if (read == length) {
                break; // the data ends without the end of the compressed stream
            }
            std::size_t const wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), length - read));
            std::size_t const got = source.read_at(offset + read, {input.data(), wanted});
            // A zero-byte read before `length` is reached means the source is shorter than the
            // stream's extent.
            if (got == 0) {
                raise_damaged(bad_compressed_data, offset + read);
            }
            read += got;
            stream->next_in = input.data();
            stream->avail_in = static_cast<uInt>(got);
        }
        stream->next_out = output.data();
        stream->avail_out = static_cast<uInt>(output.size());
        status = inflate(stream.get(), Z_NO_FLUSH);
        // Any status other than these two is damage, including Z_BUF_ERROR when zlib can make no
        // progress.
        if (status != Z_OK && status != Z_STREAM_END) {
            raise_damaged(bad_compressed_data, offset + read);
        }
        decoded.append(reinterpret_cast<char const*>(output.data()),
                       output.size() - stream->avail_out);
        // The check runs after each append, so it fires at most one output buffer past the limit,
        // and nothing over the limit is ever returned.
        if (decoded.size() > limits.decoded_stream) {
            raise_damaged(stream_too_large, offset);
        }
    }
    return decoded;
}

// The estimate is computed in int, so it may fall below 0 or above 255. The neighbour closest to
// it wins, and ties go first to left, then to up. Example: left 10, up 20, up_left 15 give
// estimate 15 and distances 5, 5 and 0, so up_left is chosen.
std::uint8_t paeth(std::uint8_t left, std::uint8_t up, std::uint8_t up_left) {
    int const estimate = left + up - up_left;
    int const to_left = std::abs(estimate - left);
    int const to_up = std::abs(estimate - up);
    int const to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) {
        return left;
    }
    return to_up <= to_up_left ? up : up_left;
}

// The single entry of a filter or parameter array, or the value itself.
pdf_value const* only_entry(pdf_value const* value, std::uint64_t offset,
                            localisation::catalogue_message const& unsupported) {
    // An absent or non-array value is returned as it is. A one-element array gives its element,
    // and an empty array gives null, which is treated as no filter or no parameters. More than one
    // entry is refused with the given message, so filter chains are never decoded.
    if (value == nullptr || value->kind != pdf_value::type::array) {
        return value;
    }
    if (value->items.size() > 1) {
        raise_damaged(unsupported, offset);
    }
    return value->items.empty() ? nullptr : &value->items.front();
}

// A missing dictionary, a missing key and a value that as_integer cannot read all give the
// fallback.
std::int64_t parameter(pdf_value const* parameters, std::string_view key, std::int64_t fallback) {
    pdf_value const* const value = parameters == nullptr ? nullptr : parameters->find(key);
    return value == nullptr ? fallback : value->as_integer().value_or(fallback);
}

} // namespace

std::string undo_png_predictor(std::string const& data, std::size_t columns,
                               std::size_t bytes_per_pixel, std::uint64_t offset) {
    // Each row is one filter-type byte and then row_size bytes, decoded against the previous
    // decoded row. That row starts as zeros, and bytes left of the first pixel count as 0.
    // Example: columns 5 and bytes_per_pixel 1 give 6-byte rows, so 12 bytes of data decode to 10
    // and 13 bytes are refused.
    std::size_t const row_size = columns * bytes_per_pixel;
    std::string decoded;
    std::vector<std::uint8_t> previous(row_size, 0);
    std::vector<std::uint8_t> row(row_size, 0);
    for (std::size_t at = 0; at < data.size(); at += row_size + 1) {
        // A trailing partial row is refused, not dropped.
        if (data.size() - at < row_size + 1) {
            raise_damaged(bad_predictor_row, offset);
        }
        auto const filter = static_cast<std::uint8_t>(data[at]);
        for (std::size_t i = 0; i < row_size; ++i) {
            auto const raw = static_cast<std::uint8_t>(data[at + 1 + i]);
            std::uint8_t const left = i >= bytes_per_pixel ? row[i - bytes_per_pixel] : 0;
            std::uint8_t const up = previous[i];
            std::uint8_t const up_left = i >= bytes_per_pixel ? previous[i - bytes_per_pixel] : 0;
            switch (filter) {
            case 0:
                row[i] = raw;
                break;
            case 1:
                row[i] = static_cast<std::uint8_t>(raw + left);
                break;
            case 2:
                row[i] = static_cast<std::uint8_t>(raw + up);
                break;
            case 3:
                // The sum is formed in int, so it does not wrap before halving: left 200 and up
                // 100 add 150.
                row[i] = static_cast<std::uint8_t>(raw + (left + up) / 2);
                break;
            case 4:
                row[i] = static_cast<std::uint8_t>(raw + paeth(left, up, up_left));
                break;
            default:
                raise_damaged(bad_predictor_row, offset);
            }
        }
        decoded.append(row.begin(), row.end());
        // After the swap, the row just decoded becomes `up` for the next row. The old buffer can
        // be reused because every byte of it is overwritten, or the row is refused.
        previous.swap(row);
    }
    return decoded;
}

std::string decode_stream(byte_source const& source, std::uint64_t offset, std::uint64_t length,
                          pdf_value const& dictionary) {
    pdf_value const* const filter =
        only_entry(dictionary.find("Filter"), offset, unsupported_filter);
    pdf_value const* const parameters =
        only_entry(dictionary.find("DecodeParms"), offset, unsupported_predictor);
    std::string data;
    if (filter == nullptr) {
        // Unfiltered data is read in one call, so its size is checked up front; inflated data is
        // checked as it grows.
        if (length > limits.decoded_stream) {
            raise_damaged(stream_too_large, offset);
        }
        data = source.read_range(offset, static_cast<std::size_t>(length));
    } else if (filter->is_name("FlateDecode")) {
        data = inflate_stream(source, offset, length);
    } else {
        raise_damaged(unsupported_filter, offset);
    }
    // An absent Predictor, or 1, means no predictor. Values 10 to 15 all decode alike, because
    // each row carries its own filter type.
    std::int64_t const predictor = parameter(parameters, "Predictor", 1);
    if (predictor == 1) {
        return data;
    }
    std::int64_t const columns = parameter(parameters, "Columns", 1);
    std::int64_t const colors = parameter(parameters, "Colors", 1);
    std::int64_t const bits = parameter(parameters, "BitsPerComponent", 8);
    // Only 8-bit components are taken, so Colors is the bytes per pixel. The bounds keep columns
    // times colors within 32 × 2^20, which keeps the row size and its buffers bounded.
    if (predictor < 10 || predictor > 15 || bits != 8 || colors < 1 || colors > 32 || columns < 1 ||
        columns > (1 << 20)) {
        raise_damaged(unsupported_predictor, offset);
    }
    return undo_png_predictor(data, static_cast<std::size_t>(columns),
                              static_cast<std::size_t>(colors), offset);
}

} // namespace talvora::pdf

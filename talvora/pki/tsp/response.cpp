/*
 * Reads a timestamp authority's reply as it arrives, pulling octets from an HTTP stream or a
 * buffer through octet_reader. octet_reader refills 16384-octet chunks on demand and counts each
 * octet taken. read walks the TimeStampResp by hand and puts the PKIStatusInfo fields into
 * tsa_response_data. When a SEQUENCE follows, everything left is kept as the token; read_token
 * then reads it again from its start to get the content type and open the [0] content as a signed
 * message. A malformed item raises a winapi_error under the parse-error message.
 */
#include "talvora/pki/tsp/response.hpp"

#include "talvora/asn1/base_types/bit_string.hpp"
#include "talvora/asn1/base_types/object_identifier.hpp"
#include "talvora/asn1/type_system.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace talvora::pki::tsp {
namespace {

constexpr localisation::catalogue_message error_parsing_response{{.dormisk = 156},
                                                                 L"Error parsing TSA response"};

// A token whose lengths are all indefinite is read into this much.
constexpr std::size_t indefinite_token_capacity = 2048;

[[noreturn]] void raise_parse_error(std::uint32_t code) {
    throw winapi_error{localisation::translate(error_parsing_response), code};
}

// Octets one at a time from a source that hands out chunks, counting what was taken.
class octet_reader {
public:
    using refill_function = std::function<void(octet_buffer&)>;

    // A stream reader starts empty and not ended, so the first read calls refill.
    explicit octet_reader(refill_function refill) : refill_{std::move(refill)} {}
    // A buffer reader is ended from the start, so fill never calls its empty refill function.
    explicit octet_reader(octet_buffer const& bytes) : chunk_{bytes}, ended_{true} {}

    bool at_end() {
        fill();
        return at_ >= chunk_.size();
    }

    std::uint8_t peek() {
        if (at_end()) {
            // Running out of octets anywhere in the reply surfaces here, with the internal-error
            // code.
            raise_parse_error(error_code::internal_error);
        }
        return std::as_const(chunk_)[at_];
    }

    std::uint8_t next() {
        auto const octet = peek();
        ++at_;
        ++taken_;
        return octet;
    }

    void expect(std::uint8_t identifier) {
        if (next() != identifier) {
            raise_parse_error(error_code::invalid_data);
        }
    }

    // A length: short form, long form of any size, -1 for the indefinite form.
    std::int64_t length() {
        auto const first = next();
        // E.g. 05 gives 5, 82 01 00 gives 256, and 80 marks an indefinite length.
        if (first < 0x80) {
            return first;
        }
        if (first == 0x80) {
            return -1;
        }
        std::int64_t value = 0;
        for (int i = first & 0x7F; i > 0; --i) {
            value = (value << 8) | next();
            // Lengths above 0x7FFFFFFF are refused as they accumulate, so a long form with many
            // octets cannot overflow value.
            if (value > 0x7FFFFFFF) {
                raise_parse_error(error_code::invalid_data);
            }
        }
        return value;
    }

    std::int64_t definite_length() {
        auto const value = length();
        if (value < 0) {
            raise_parse_error(error_code::invalid_data);
        }
        return value;
    }

    // `count` octets, or until the first zero octet when count is -1 (the zero is taken).
    octet_buffer contents(std::int64_t count) {
        octet_buffer out;
        if (count < 0) {
            // E.g. 41 42 00 yields 41 42, with three octets taken.
            for (auto octet = next(); octet != 0; octet = next()) {
                out.push_back(octet);
            }
            return out;
        }
        for (std::int64_t i = 0; i < count; ++i) {
            out.push_back(next());
        }
        return out;
    }

    octet_buffer rest() {
        octet_buffer out;
        while (!at_end()) {
            // Whole chunks are appended at once, and taken_ moves with at_, so taken() still
            // counts every octet of the reply.
            auto const available = std::as_const(chunk_).span().subspan(at_);
            out.append(available);
            at_ += available.size();
            taken_ += available.size();
        }
        return out;
    }

    std::int64_t taken() const noexcept { return static_cast<std::int64_t>(taken_); }

private:
    void fill() {
        // Each refill gets a fresh 16384-octet buffer; a chunk that comes back empty marks the
        // stream as ended, and at_end stays true from then on.
        while (at_ >= chunk_.size() && !ended_) {
            chunk_ = octet_buffer::of_size(16384);
            refill_(chunk_);
            at_ = 0;
            ended_ = chunk_.empty();
        }
    }

    refill_function refill_;
    octet_buffer chunk_;
    std::size_t at_ = 0;
    std::size_t taken_ = 0;
    bool ended_ = false;
};

// Accumulates INTEGER contents big-endian, e.g. 01 02 gives 258; with more than four octets only
// the last four remain, and a set top bit is not read as a sign.
std::uint32_t unsigned_number(octet_buffer const& octets) {
    std::uint32_t value = 0;
    for (auto const octet : octets) {
        value = (value << 8) | octet;
    }
    return value;
}

std::wstring utf8_string(octet_reader& in) {
    // Only UTF8String elements (identifier 0x0C) are accepted; the text stops at its first NUL,
    // and a failed UTF-8 conversion becomes a parse error carrying the conversion's code.
    in.expect(0x0C);
    auto const octets = in.contents(in.length());
    auto const text = octets.as_chars();
    try {
        return utils::utf8_to_wide(text.substr(0, text.find('\0')));
    } catch (winapi_error const& error) {
        raise_parse_error(error.code());
    }
}

// The contents of a primitive element, decoded by the ASN.1 library; what it refuses is
// malformed.
template <class Syntax>
typename Syntax::value_type decoded(std::uint8_t identifier, octet_buffer const& contents) {
    try {
        return asn1::decode_contents_from_memory<Syntax>(identifier, contents);
    } catch (asn1::decoding_error const&) {
        raise_parse_error(error_code::invalid_data);
    }
}

void read_failure_information(octet_reader& in, tsa_response_data& data) {
    in.expect(0x03);
    auto const contents = in.contents(in.definite_length());
    // A BIT STRING's contents start with its unused-bit count, so one octet or none carries no
    // bits, and the failure information is recorded as 0 instead of -1.
    if (contents.size() <= 1) {
        data.failure_information = 0;
        return;
    }
    auto const fail_info = decoded<asn1::bit_string>(0x03, contents);
    data.failure_information = static_cast<std::int32_t>(fail_info.number());
    data.failure_bits = fail_info.named_bits();
}

//   PKIStatusInfo ::= SEQUENCE {
//       status        PKIStatus,
//       statusString  PKIFreeText     OPTIONAL,
//       failInfo      PKIFailureInfo  OPTIONAL }
void read_status_info(octet_reader& in, tsa_response_data& data) {
    in.expect(0x30);
    auto const size = in.definite_length();
    auto const start = in.taken();
    // `inside` compares the octets taken since the contents began with the SEQUENCE's length; this
    // is how the optional fields are detected.
    auto const inside = [&] { return in.taken() - start < size; };

    in.expect(0x02);
    // The INTEGER's contents become the status through unsigned_number, e.g. contents 02 give
    // status 2.
    data.status = static_cast<std::int32_t>(unsigned_number(in.contents(in.length())));
    if (inside()) {
        in.expect(0x30);
        auto const text_size = in.definite_length();
        auto const text_start = in.taken();
        // Every UTF8String of the statusString sequence is read, each replacing the one before, so
        // only the last is kept.
        while (in.taken() - text_start < text_size) {
            data.status_text.clear();
            data.status_text = utf8_string(in);
        }
    }
    // failInfo is looked for only after statusString, while octets of the SEQUENCE remain.
    if (inside()) {
        read_failure_information(in, data);
    }
}

std::vector<std::uint32_t> object_identifier(octet_reader& in) {
    in.expect(0x06);
    auto const contents = in.contents(in.definite_length());
    return decoded<asn1::object_identifier>(0x06, contents).arcs;
}

//   ContentInfo ::= SEQUENCE {
//       contentType  ContentType,
//       content      [0] EXPLICIT ANY DEFINED BY contentType }
void read_token(tsa_response_data& data) {
    // The token buffer starts at the identifier octet that read peeked, so read_token steps over
    // the SEQUENCE and [0] identifiers with next() without comparing them.
    octet_reader in{data.token};
    in.next();
    auto const token_length = in.length();
    data.content_type = object_identifier(in);
    in.next();
    auto const content_length = in.length();
    // The content is read to its own length if definite, else to the token's, else up to 2048
    // octets; e.g. a definite [0] length of 1500 reads 1500 octets, stopping earlier if the token
    // ends.
    std::int64_t const capacity = content_length >= 0 ? content_length
                                  : token_length >= 0
                                      ? token_length
                                      : static_cast<std::int64_t>(indefinite_token_capacity);
    octet_buffer content;
    for (std::int64_t i = 0; i < capacity && !in.at_end(); ++i) {
        content.push_back(in.next());
    }
    // Failures to open the content as a signed message propagate out of the reader.
    data.signed_message = crypto_message::open(content.span(), 0, cmsg_signed);
}

//   TimeStampResp ::= SEQUENCE {
//       status          PKIStatusInfo,
//       timeStampToken  TimeStampToken  OPTIONAL }
std::shared_ptr<tsa_response_data> read(octet_reader& in) {
    auto data = std::make_shared<tsa_response_data>();
    in.expect(0x30);
    // The outer length is recorded but does not bound the reading; an indefinite one is stored as
    // -1.
    data->total_length = static_cast<std::int32_t>(in.length());
    read_status_info(in, *data);
    // A token is looked for only when the next octet opens a SEQUENCE; anything else after the
    // status info is left unread.
    if (!in.at_end() && in.peek() == 0x30) {
        data->token = in.rest();
        read_token(*data);
    }
    return data;
}

} // namespace

std::shared_ptr<tsa_response_data> tsa_response_reader(data::http::result_stream& stream) {
    // The lambda holds a reference to stream, so the stream must outlive the reader; both live
    // only for this call.
    octet_reader in{[&stream](octet_buffer& chunk) { stream.read(chunk); }};
    return read(in);
}

std::shared_ptr<tsa_response_data> tsa_response_reader(octet_buffer const& reply) {
    octet_reader in{reply};
    return read(in);
}

} // namespace talvora::pki::tsp

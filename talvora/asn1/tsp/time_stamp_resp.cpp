#include "talvora/asn1/tsp/time_stamp_resp.hpp"

namespace talvora::asn1 {

time_stamp_resp decode_time_stamp_resp(byte_source& source) {
    return decode<time_stamp_resp_syntax>(source);
}

time_stamp_resp decode_time_stamp_resp(octet_buffer const& reply, decoding_limits limits) {
    memory_source source{reply, limits};
    return decode_time_stamp_resp(source);
}

content_info decode_time_stamp_token(octet_buffer const& token, decoding_limits limits) {
    memory_source source{token, limits};
    return decode<content_info_syntax>(source);
}

} // namespace talvora::asn1

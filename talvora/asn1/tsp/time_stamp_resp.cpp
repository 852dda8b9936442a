/*
 * Provides entry points over the generated decoders. The buffer overloads wrap the octets in a
 * memory_source carrying the caller's limits and decode only the first element.
 */
#include "talvora/asn1/tsp/time_stamp_resp.hpp"

#include "talvora/asn1/cms_content_info.hpp"

#include <algorithm>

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

bool declares_time_stamp_token(content_info const& token) {
    // Compares the OID arcs one by one, lengths included.
    return std::ranges::equal(token.content_type.arcs, id_signed_data) &&
           std::ranges::equal(token.content.value.encap_content_info.e_content_type.arcs,
                              id_ct_tst_info);
}

} // namespace talvora::asn1

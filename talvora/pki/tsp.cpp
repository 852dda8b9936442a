/*
 * Turns a timestamp reply's status into a pass or an exception: both public checks share
 * require_status_granted, which throws detailed_runtime_error with the reply's own status text
 * unless the status is 0.
 */
#include "talvora/pki/tsp.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

namespace talvora::pki::tsp {
namespace {

constexpr localisation::catalogue_message response_failure{{.dormisk = 157},
                                                           L"Timestamp Authority response failure"};

void require_status_granted(std::int32_t status, std::wstring const& status_text) {
    if (status != 0) {
        throw detailed_runtime_error{localisation::translate(response_failure), status_text};
    }
}

} // namespace

void check_tsa_response(tsa_response_data const& data) {
    require_status_granted(data.status, data.status_text);
}

void require_granted(timestamp_reply const& reply) {
    require_status_granted(reply.status, reply.status_text);
}

} // namespace talvora::pki::tsp

#include "talvora/pki/tsp.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/utils/translate.hpp"

namespace talvora::pki::tsp {
namespace {

constexpr catalogue_message response_failure{{.dormisk = 157},
                                             L"Timestamp Authority response failure"};

} // namespace

void check_tsa_response(tsa_response_data const& data) {
    if (data.status != 0) {
        throw detailed_runtime_error{translate(response_failure), data.status_text};
    }
}

} // namespace talvora::pki::tsp

#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <openssl/ts.h>

// Owners of OpenSSL's RFC 3161 objects (requests, replies and the responder context).
namespace talvora::detail {

using ts_msg_imprint_ptr = std::unique_ptr<TS_MSG_IMPRINT, c_deleter<TS_MSG_IMPRINT_free>>;
using ts_req_ptr = std::unique_ptr<TS_REQ, c_deleter<TS_REQ_free>>;
using ts_resp_ptr = std::unique_ptr<TS_RESP, c_deleter<TS_RESP_free>>;
using ts_resp_ctx_ptr = std::unique_ptr<TS_RESP_CTX, c_deleter<TS_RESP_CTX_free>>;

} // namespace talvora::detail

/*
 * Builds the shared state of a session: the user agent as UTF-8, and a libcurl share object
 * through which its requests' easy handles share the name-resolution cache. libcurl calls
 * lock_data and unlock_data around each use of that cache, passing the session_handle as user
 * data; the handle owns the share object, so the pointer stays valid while the share exists.
 * Timeouts and the trust source are only stored here and are read when requests are prepared and
 * sent.
 */
#include "talvora/data/http/session.hpp"

#include "talvora/data/http/handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/utf.hpp"

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message error_creating_session{{.sorvane = 124, .dormisk = 150},
                                                                 L"Error creating HTTP session"};

[[noreturn]] void raise_creating(std::uint32_t code) {
    throw winapi_error{localisation::translate(error_creating_session), code};
}

// Each kind of shared data has its own lock in the handle, indexed by libcurl's curl_lock_data
// value.
void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<session_handle*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
}

void unlock_data(CURL*, curl_lock_data data, void* user) {
    static_cast<session_handle*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
}

// libcurl's process-wide set-up, done once before the first handle.
void initialise_library() {
    // A function-local static runs curl_global_init only once, even when threads race; its result
    // is kept, so after a failure every later session raises again.
    static CURLcode const result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        raise_creating(error_code::winhttp_not_initialized);
    }
}

} // namespace

session::session(std::wstring_view user_agent) {
    initialise_library();
    auto handle = std::make_shared<session_handle>();
    handle->user_agent = utils::wide_to_utf8(user_agent);
    handle->share.reset(curl_share_init());
    if (!handle->share) {
        raise_creating(error_code::not_enough_memory);
    }
    CURLSH* const share = handle->share.get();
    if (curl_share_setopt(share, CURLSHOPT_USERDATA, handle.get()) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_data) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_data) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        raise_creating(error_code::winhttp_internal_error);
    }
    // Stored only after every step has succeeded.
    handle_ = std::move(handle);
}

void session::set_timeouts(timeouts const& limits) {
    handle_->limits = limits;
}

void session::set_trust_source(trust_source trust) {
    handle_->trust = std::move(trust);
}

} // namespace talvora::data::http

/*
 * Runs one request's transfers through its connection's multi handle. The callbacks find the
 * request_handle through the pointer that prepare stores as private, write and header data. They
 * record in its transfer state whether headers and body began and hold the pending chunk;
 * collect_finished records the end and the result. Calls go: prepare once, start_exchange_clock
 * per send, then per attempt start and await_response, then await_body and take_pending in turn
 * until done; stop or the destructor takes the handle out of the multi.
 */
#include "talvora/data/http/transfer.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <chrono>

namespace talvora::data::http::transfer {
namespace {

// How long one wait for network activity may last before the transfer is looked at again.
constexpr int poll_interval_ms = 250;

request_handle& owner_of(void* user) {
    return *static_cast<request_handle*>(user);
}

// Returning CURL_WRITEFUNC_PAUSE makes libcurl keep this data and deliver it again after the pause
// is lifted, so pending never holds more than one call's data; body_started is set even then.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = owner_of(user).transfer;
    state.body_started = true;
    if (!state.pending.empty()) {
        return CURL_WRITEFUNC_PAUSE;
    }
    std::size_t const length = size * count;
    state.pending.assign(data, data + length);
    return length;
}

// Any header line, including those of redirects and 401 replies, marks that a response began.
std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
    owner_of(user).transfer.response_started = true;
    return size * count;
}

// Lets libcurl abandon its work at once when the thread's cancel token is cancelled.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return utils::current_cancel_token().cancelled() ? 1 : 0;
}

// Rounds up to whole seconds: 30000 ms gives 30, 1500 ms gives 2, 1 ms gives 1.
long whole_seconds(std::chrono::milliseconds limit) {
    return static_cast<long>((limit.count() + 999) / 1000);
}

void set_limits(CURL* easy, timeouts const& limits) {
    auto connect = limits.connect;
    // libcurl's connect limit also covers name resolution, so both limits are added. Example:
    // resolve 5000 and connect 60000 give 65000 ms. If either one is zero, connect is used
    // unchanged.
    if (connect.count() != 0 && limits.resolve.count() != 0) {
        connect += limits.resolve;
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    // Sending and receiving share one stall rule: less than one octet per second for the longer of
    // the two limits. Example: 30000 and 20000 give 30 s.
    auto const stall = std::max(limits.send, limits.receive);
    if (stall.count() != 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, whole_seconds(stall));
    }
}

// Marks the requests whose transfers libcurl has finished.
void collect_finished(CURLM* multi) {
    int left = 0;
    while (CURLMsg* const message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void* owner = nullptr;
        // Reads back the request_handle pointer that prepare stored as private data.
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner != nullptr) {
            auto& state = owner_of(owner).transfer;
            state.done = true;
            state.result = message->data.result;
        }
    }
}

void stop_if_cancelled(request_handle& request) {
    if (utils::current_cancel_token().cancelled()) {
        // The handle leaves the multi before the cancellation is raised.
        stop(request);
        utils::throw_if_cancelled();
    }
}

// How long the next wait for network activity may last; zero once the exchange is out of
// time.
int wait_ms(request_handle const& request) {
    if (!request.deadline) {
        return poll_interval_ms;
    }
    // Rounded up, so 0.4 ms left still gives a 1 ms wait. Example: 100 ms left gives 100, 1 s left
    // gives 250, and a passed deadline gives 0.
    auto const left = std::chrono::ceil<std::chrono::milliseconds>(
        *request.deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, poll_interval_ms));
}

// Ends the attempt as libcurl ends one that ran out of time.
void time_out(request_handle& request) {
    stop(request);
    request.transfer.done = true;
    // Uses the same result as a libcurl time-out, so transport_error_code maps both to the
    // time-out code.
    request.transfer.result = CURLE_OPERATION_TIMEDOUT;
}

template <typename Ready>
void drive(request_handle& request, localisation::catalogue_message const& failure, Ready ready) {
    CURLM* const multi = request.connection->multi.get();
    while (true) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            throw winapi_error{localisation::translate(failure),
                               error_code::winhttp_internal_error};
        }
        collect_finished(multi);
        stop_if_cancelled(request);
        if (request.transfer.done || ready()) {
            return;
        }
        int const wait = wait_ms(request);
        if (wait == 0) {
            time_out(request);
            return;
        }
        if (curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
            throw winapi_error{localisation::translate(failure),
                               error_code::winhttp_internal_error};
        }
    }
}

} // namespace

void prepare(request_handle& request) {
    CURL* const easy = request.easy.get();
    auto const& session = *request.connection->session;
    // Private, write and header data all hold the handle's address, so the request_handle must
    // stay at that address while the easy handle exists.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &request);
    curl_easy_setopt(easy, CURLOPT_SHARE, session.share.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, session.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // Following more redirects than this ends in CURLE_TOO_MANY_REDIRECTS.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    set_limits(easy, session.limits);
}

void start_exchange_clock(request_handle& request) {
    auto const limit = request.connection->session->limits.exchange;
    // Cleared first, so a later send does not inherit an earlier deadline.
    request.deadline.reset();
    if (limit.count() > 0) {
        request.deadline = std::chrono::steady_clock::now() + limit;
    }
}

void start(request_handle& request) {
    stop(request);
    // Resets the transfer state and the record of a certificate demand, so failure_of describes
    // this attempt only.
    request.transfer = transfer_state{};
    request.tls->certificate_requested = false;
    request.tls->issuers.reset();
    CURL* const easy = request.easy.get();
    // A new connection is forced for this one attempt; the flag is then cleared.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, request.fresh_connection_next ? 1L : 0L);
    request.fresh_connection_next = false;
    if (curl_multi_add_handle(request.connection->multi.get(), easy) != CURLM_OK) {
        // A refused add is recorded as a finished, failed transfer, so the waits return at once
        // and failure_of does not count it as a reused connection.
        request.transfer.done = true;
        request.transfer.result = CURLE_FAILED_INIT;
        return;
    }
    request.in_multi = true;
}

void await_response(request_handle& request, localisation::catalogue_message const& failure) {
    drive(request, failure, [&] { return request.transfer.body_started; });
}

void await_body(request_handle& request, localisation::catalogue_message const& failure) {
    drive(request, failure, [&] { return !request.transfer.pending.empty(); });
}

std::vector<std::uint8_t> take_pending(request_handle& request) {
    std::vector<std::uint8_t> chunk;
    // The buffer is emptied before the transfer resumes: lifting the pause can call on_body at
    // once, which would pause again if a chunk were still pending.
    chunk.swap(request.transfer.pending);
    if (request.in_multi && !request.transfer.done) {
        // Delivers what libcurl held back while paused into the emptied buffer.
        curl_easy_pause(request.easy.get(), CURLPAUSE_CONT);
    }
    return chunk;
}

void stop(request_handle& request) noexcept {
    if (request.in_multi) {
        curl_multi_remove_handle(request.connection->multi.get(), request.easy.get());
        request.in_multi = false;
    }
}

bool request_sent(request_handle const& request) {
    CURL* const easy = request.easy.get();
    curl_off_t started = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &started);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // The transfer must have reached its pre-transfer stage and uploaded at least the whole body.
    // With an empty body, reaching that stage is enough.
    return started > 0 && static_cast<std::size_t>(uploaded) >= request.body.size();
}

failed_transfer failure_of(request_handle const& request) {
    CURL* const easy = request.easy.get();
    failed_transfer failure;
    failure.result = request.transfer.result;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &failure.verify_result);
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    // No new connection counted means an existing one was reused; a handle that never started is
    // excluded.
    failure.reused_connection = connects == 0 && request.transfer.result != CURLE_FAILED_INIT;
    failure.certificate_requested = request.tls->certificate_requested;
    failure.certificate_choice_unset = request.tls->presented == client_tls_state::choice::unset;
    failure.response_started = request.transfer.response_started;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &failure.redirects);
    failure.host = request.connection->host;
    return failure;
}

} // namespace talvora::data::http::transfer

namespace talvora::data::http {

request_handle::~request_handle() {
    // Guarded because the easy handle may be null; otherwise the handle leaves the multi before it
    // is destroyed.
    if (easy) {
        transfer::stop(*this);
    }
}

} // namespace talvora::data::http

/*
 * Runs work ahead on a fixed pool of threads over a ring of result slots. Workers may start a
 * document only while it lies within one window of the next document to be taken. The taker
 * consumes results strictly in batch order. One mutex guards both counters and the slots.
 * work_ready_ wakes workers when the window moves or on stop, and result_ready_ wakes the taker
 * once its whole wanted run is done.
 */
#include "talvora/pki/utils/signing_ahead.hpp"

#include "talvora/utils/cancellation.hpp"

#include <algorithm>
#include <sched.h>
#include <utility>

namespace talvora::pki {

signing_ahead::signing_ahead(std::vector<std::filesystem::path> documents,
                             work_maker const& make_work, std::size_t workers, std::size_t window)
    : documents_{std::move(documents)}, slots_(std::max<std::size_t>(window, 1)) {
    workers_.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i) {
            workers_.emplace_back(
                [this, each = make_work(), token = utils::current_cancel_token()] {
                    utils::cancellation_scope const scope{token};
                    run_worker(each);
                });
        }
    } catch (...) {
        stop(); // the workers already started would otherwise wait for ever
        throw;
    }
}

signing_ahead::~signing_ahead() {
    stop();
}

void signing_ahead::stop() {
    {
        std::scoped_lock const lock{mutex_};
        stopping_ = true;
    }
    work_ready_.notify_all();
    workers_.clear(); // joins
}

void signing_ahead::run_worker(work const& each) {
    std::unique_lock lock{mutex_};
    for (;;) {
        work_ready_.wait(lock, [this] {
            // Example with a window of 4 and next_to_take_ at 2: only documents 2 to 5 may start,
            // so no slot still holding an untaken result is overwritten.
            return stopping_ || (next_to_start_ < documents_.size() &&
                                 next_to_start_ < next_to_take_ + slots_.size());
        });
        if (stopping_) {
            return;
        }
        std::size_t const index = next_to_start_++;
        // The work runs without the lock so that workers sign concurrently; the index was already
        // claimed under the lock.
        lock.unlock();
        slot done{true, {}, {}};
        try {
            done.result = each(documents_[index]);
        } catch (...) {
            done.failure = std::current_exception();
        }
        lock.lock();
        slots_[index % slots_.size()] = std::move(done);
        // The taker is woken only when its whole run is ready, not for each result, which keeps
        // thread switches down.
        if (taker_waiting_ && wanted_results_ready()) {
            result_ready_.notify_one();
        }
    }
}

bool signing_ahead::wanted_results_ready() const {
    // When wanted_end_ is not beyond next_to_take_, the range is empty and this returns true.
    for (std::size_t index = next_to_take_; index < wanted_end_; ++index) {
        if (!slots_[index % slots_.size()].done) {
            return false;
        }
    }
    return true;
}

std::optional<octet_buffer> signing_ahead::take(std::filesystem::path const& document) {
    std::unique_lock lock{mutex_};
    if (next_to_take_ >= documents_.size() || documents_[next_to_take_] != document) {
        return std::nullopt;
    }
    auto& waiting = slots_[next_to_take_ % slots_.size()];
    if (!waiting.done) {
        // Example: window 8, next_to_take_ 10, 100 documents gives wanted_end_ 14, so the taker
        // sleeps until documents 10 to 13 are all done.
        std::size_t const run = std::max<std::size_t>(slots_.size() / 2, 1);
        wanted_end_ = std::min(next_to_take_ + run, documents_.size());
        taker_waiting_ = true;
        result_ready_.wait(lock, [this] { return wanted_results_ready(); });
        taker_waiting_ = false;
    }
    // Exchanging with an empty slot resets done to false, so the slot can be reused by document
    // next_to_take_ + window.
    slot taken = std::exchange(waiting, {});
    ++next_to_take_;
    lock.unlock();
    // Advancing next_to_take_ widens the window by one, so waiting workers are told after the lock
    // is released.
    work_ready_.notify_all();
    if (taken.failure) {
        std::rethrow_exception(taken.failure);
    }
    return std::move(taken.result);
}

// The processors in the affinity mask count, not all processors. If the mask cannot be read,
// hardware_concurrency is used, and its possible 0 is raised to 1.
std::size_t signing_threads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<std::size_t>(std::max(CPU_COUNT(&allowed), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

bool signs_in_parallel(csp const& context) {
    return context.info().name == software_provider_name && context.info().signing_key;
}

} // namespace talvora::pki

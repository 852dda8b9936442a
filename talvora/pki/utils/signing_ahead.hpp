#pragma once

#include "talvora/octet_buffer.hpp"
#include "talvora/pki/csp.hpp"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace talvora::pki {

// Work on the documents of a batch done ahead on worker threads, in the batch's order, while
// the batch's own thread takes the results one by one and does the rest (writing archives,
// reporting). At most `window` results wait to be taken, so memory does not grow with the
// batch. A taker that has to wait is woken once half a window of results in a row is ready
// (or the rest of the batch), not for each: every wake-up costs the workers a switch of
// threads, which with small documents is a good part of a signature. The workers run under the
// cancel token of the thread that made the object; a failure is kept with its document and raised
// when that document's result is taken.
class signing_ahead {
public:
    using work = std::function<octet_buffer(std::filesystem::path const&)>;
    // Makes the work function of one worker, which only that worker calls (so it may keep
    // state between documents); called once per worker, on the thread making the object.
    using work_maker = std::function<work()>;

    signing_ahead(std::vector<std::filesystem::path> documents, work_maker const& make_work,
                  std::size_t workers, std::size_t window);
    signing_ahead(signing_ahead const&) = delete;
    signing_ahead& operator=(signing_ahead const&) = delete;
    // Stops the workers; work in progress is finished and dropped.
    ~signing_ahead();

    // The result for `document` when it is the next document of the batch: waits for it and
    // raises its failure. Nothing when `document` is not the next one (the caller then does
    // the work itself).
    std::optional<octet_buffer> take(std::filesystem::path const& document);

private:
    struct slot {
        bool done = false;
        octet_buffer result;
        std::exception_ptr failure;
    };

    void run_worker(work const& each);
    void stop();
    // Whether the results the taker waits for are all there.
    bool wanted_results_ready() const;

    std::vector<std::filesystem::path> documents_;
    std::vector<slot> slots_; // document i waits in slots_[i % window]
    std::mutex mutex_;
    std::condition_variable work_ready_; // a document may be started, or stopping
    std::condition_variable result_ready_;
    std::size_t next_to_start_ = 0;
    std::size_t next_to_take_ = 0;
    std::size_t wanted_end_ = 0; // the taker waits for the results before this one
    bool taker_waiting_ = false;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

// How many threads may sign at once: the processors this process may run on.
std::size_t signing_threads();

// Whether the context's key signs several hashes at once: a key kept in a file does; a
// token's signs one at a time.
bool signs_in_parallel(csp const& context);

} // namespace talvora::pki

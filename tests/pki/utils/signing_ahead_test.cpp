/*
 * Checks signing_ahead, which runs a work function on worker threads for documents ahead of the
 * caller and hands each result back through take, strictly in the batch's order. Each case builds
 * a batch of paths, makes chosen documents throw, and takes some or all of them in turn. It then
 * checks four things: a document asked for out of turn gives nothing, a failing document raises
 * its exception at its own take, each worker keeps to one thread, and no more than a window of
 * documents beyond those taken is ever started, both while the object lives and after it is gone.
 */
#include "talvora/pki/utils/signing_ahead.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

// Makes count distinct paths named doc0, doc1 and so on, so the size of a set of started paths
// counts the documents started.
std::vector<std::filesystem::path> documents(std::size_t count) {
    std::vector<std::filesystem::path> made;
    for (std::size_t i = 0; i < count; ++i) {
        made.emplace_back("doc" + std::to_string(i));
    }
    return made;
}

// The documents a work function was called with, from any thread.
class work_log {
public:
    void add(std::filesystem::path const& document) {
        std::scoped_lock const lock{mutex_};
        started_.insert(document);
    }
    // Returns a copy taken under the lock, so a test can read it while workers are still adding.
    std::set<std::filesystem::path> started() {
        std::scoped_lock const lock{mutex_};
        return started_;
    }

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> started_;
};

TEST(signing_ahead, results_come_in_the_batch_order_at_most_a_window_ahead) {
    // Batches taken in full and cut short, with failing documents among them; the workers
    // never start a document more than a window beyond the one taken last.
    struct batch_case {
        char const* what;
        std::size_t documents;
        std::size_t workers;
        std::size_t window;
        std::size_t taken;
        // Indices into the batch of the documents whose work function throws.
        std::set<std::size_t> failing;
    };
    std::vector<batch_case> const cases{
        {"taken in full", 50, 3, 4, 50, {}},
        {"cut short", 100, 3, 4, 10, {}},
        {"one worker, a window of one", 20, 1, 1, 20, {0, 19}},
        {"failures among them", 30, 2, 8, 30, {5, 6, 29}},
        {"nothing taken", 40, 2, 3, 0, {}},
        {"the batch ends inside a run of results", 37, 2, 16, 37, {36}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const batch = documents(c.documents);
        work_log log;
        std::set<std::filesystem::path> failing;
        for (auto const index : c.failing) {
            failing.insert(batch[index]);
        }
        {
            // Each worker gets its own work function and is the only thread calling it.
            std::size_t made = 0;
            // signing_ahead calls make_work once per worker, which made counts. Each returned
            // function has its own shared caller slot. It records the first thread that calls it
            // and expects every later call on that same thread.
            auto const make_work = [&] {
                ++made;
                return
                    [&log, &failing, caller = std::make_shared<std::optional<std::thread::id>>()](
                        std::filesystem::path const& document) {
                        if (!*caller) {
                            *caller = std::this_thread::get_id();
                        }
                        EXPECT_EQ(**caller, std::this_thread::get_id());
                        log.add(document);
                        if (failing.contains(document)) {
                            // The exception carries the document's name, so a failure raised at
                            // take can be matched to its document.
                            throw std::runtime_error{document.string()};
                        }
                        return octet_buffer{document.string()};
                    };
            };
            signing_ahead ahead{batch, make_work, c.workers, c.window};
            EXPECT_EQ(made, c.workers);
            for (std::size_t i = 0; i < c.taken; ++i) {
                // Before each take, the following document must not be available yet. The last
                // document has no follower and is skipped.
                if (i + 1 < c.documents) {
                    EXPECT_FALSE(ahead.take(batch[i + 1])) << "out of order at " << i;
                }
                if (failing.contains(batch[i])) {
                    EXPECT_THROW(ahead.take(batch[i]), std::runtime_error) << i;
                    continue;
                }
                auto const result = ahead.take(batch[i]);
                ASSERT_TRUE(result) << i;
                EXPECT_EQ(result->as_chars(), batch[i].string());
            }
            // Worked case "cut short": 10 of 100 documents are taken with a window of 4, so at
            // most 14 may have started.
            EXPECT_LE(log.started().size(), c.taken + c.window);
        }
        // Stopped: nothing more is started once the object is gone.
        auto const started = log.started();
        // Every document taken must have been started, and destruction must not have started any
        // beyond the window.
        EXPECT_GE(started.size(), c.taken);
        EXPECT_LE(started.size(), c.taken + c.window);
    }
}

} // namespace
} // namespace talvora::pki

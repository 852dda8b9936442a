/*
 * Switches wxWidgets logging off for as long as a quiet_wx_log lives. Scopes built on the main
 * thread share a count under a mutex: the first switches logging off and records the earlier
 * state, and the last restores it. Scopes on other threads save and restore the flag themselves.
 */
#include "talvora/data/quiet_wx_log.hpp"

#include <cstddef>
#include <mutex>

#include <wx/log.h>
#include <wx/thread.h>

namespace talvora::data {
namespace {

// The scopes that share wxWidgets' process-wide flag.
struct process_wide_quiet {
    std::mutex mutex;
    std::size_t scopes = 0;
    // The state before the first shared scope began, which the last one to end restores.
    bool logging_before = true;
};

process_wide_quiet& process_wide() {
    static process_wide_quiet state;
    return state;
}

} // namespace

// The destructor reads the same stored choice, so each scope undoes exactly what it did.
quiet_wx_log::quiet_wx_log() : process_wide_{wxThread::IsMain()} {
    if (!process_wide_) {
        logging_before_ = wxLog::EnableLogging(false);
        return;
    }
    auto& shared = process_wide();
    std::scoped_lock const lock{shared.mutex};
    // Post-increment: only the scope that finds the count at zero switches logging off.
    if (shared.scopes++ == 0) {
        shared.logging_before = wxLog::EnableLogging(false);
    }
}

quiet_wx_log::~quiet_wx_log() {
    if (!process_wide_) {
        wxLog::EnableLogging(logging_before_);
        return;
    }
    auto& shared = process_wide();
    std::scoped_lock const lock{shared.mutex};
    // Only the last shared scope to end restores the recorded state.
    if (--shared.scopes == 0) {
        wxLog::EnableLogging(shared.logging_before);
    }
}

} // namespace talvora::data

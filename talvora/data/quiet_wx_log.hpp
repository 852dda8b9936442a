#pragma once

namespace talvora::data {

// Keeps wxWidgets' messages (a damaged zip entry, XML that does not parse) out of the log
// while it lives; the failures they describe are raised as our errors instead. Safe on
// several threads at once: wxLogNull switches one flag of the whole process on and off
// from every thread of a program that has not initialised wxWidgets (the command-line
// tool, the tests), which races. There the first scope to begin switches logging off and
// the last to end switches it back, under a lock; a secondary thread of a program that has
// initialised wxWidgets switches only its own flag, as wxLogNull does.
class quiet_wx_log {
public:
    quiet_wx_log();
    quiet_wx_log(quiet_wx_log const&) = delete;
    quiet_wx_log& operator=(quiet_wx_log const&) = delete;
    ~quiet_wx_log();

private:
    bool process_wide_;
    bool logging_before_ = true; // of this thread, when not process_wide_
};

} // namespace talvora::data

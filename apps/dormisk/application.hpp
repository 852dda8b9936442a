#pragma once

#include "command_line.hpp"

#include <wx/app.h>

namespace talvora::dormisk {

// The PDF signer's windowed part, given the command line its start read: either hands the
// command line's files (and -s) to the instance that already runs and ends, or opens the
// main window with them.
class talvora_dormisk : public wxApp {
public:
    explicit talvora_dormisk(command_line line) : line_{std::move(line)} {}

    bool OnInit() override;

    // Whether the start ended by handing its files to the running instance (OnInit then
    // returns false without anything having failed).
    static bool handed_over() noexcept { return handed_over_; }

private:
    command_line line_;
    static inline bool handed_over_ = false;
};

} // namespace talvora::dormisk

#pragma once

#include "command_line.hpp"
#include "talvora/gui/instance/crash_recovery.hpp"

#include <memory>

#include <wx/app.h>

namespace talvora::sorvane {

class sorvane;

// The signer-and-timestamper program's windowed part, given the command line its start read:
// either hands the command line's files to the instance that already runs and ends, or
// opens the main window and carries the command line out there.
class talvora_sorvane : public wxApp {
public:
    explicit talvora_sorvane(command_line line) : line_{std::move(line)} {}

    bool OnInit() override;
    int OnExit() override;

    // Whether the start ended by handing its files to the running instance (OnInit then
    // returns false without anything having failed).
    static bool handed_over() noexcept { return handed_over_; }

private:
    // False when the program is to end at once. Raises what start-up fails with.
    bool start();
    void process_here(sorvane& frame);
    void watch_for_crashes(sorvane& frame);

    command_line line_;
    std::unique_ptr<gui::crash_recovery> crash_recovery_;
    static inline bool handed_over_ = false;
};

} // namespace talvora::sorvane

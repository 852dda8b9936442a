#pragma once

#include "talvora/gui/instance/hand_over.hpp"

namespace talvora::gui {

// The service the tests' programs meet at: its own names, so that no running program of
// the user is reached.
inline instance_names const& test_instance() {
    static instance_names const names{
        "Talvora_Test_Startup", L"Local\\Talvora-test", {L"verify"}, true};
    return names;
}

} // namespace talvora::gui

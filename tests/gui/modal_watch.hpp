#pragma once
// Acting in a dialog that another window opens while a test's own code is already inside a
// modal loop (a button of a dialog opening a dialog of its own).

#include <functional>
#include <utility>

#include <wx/timer.h>
#include <wx/toplevel.h>

namespace talvora::testing {

// Looks every few milliseconds for a dialog of type Dialog shown modally and runs `action`
// on the first one found, once. Timers keep firing inside nested modal loops, so the action
// runs inside the dialog's loop, as a user's input would.
template <typename Dialog>
class modal_watch {
public:
    explicit modal_watch(std::function<void(Dialog&)> action) : action_{std::move(action)} {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
        timer_.Start(20);
    }
    modal_watch(modal_watch const&) = delete;
    modal_watch& operator=(modal_watch const&) = delete;

    bool acted() const noexcept { return acted_; }

private:
    void look() {
        for (auto* const window : wxTopLevelWindows) {
            if (auto* const dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsModal()) {
                timer_.Stop();
                acted_ = true;
                action_(*dialog);
                return;
            }
        }
    }

    std::function<void(Dialog&)> action_;
    wxTimer timer_;
    bool acted_ = false;
};

} // namespace talvora::testing

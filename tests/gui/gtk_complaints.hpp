#pragma once
// What GTK says is wrong while a test runs: its warnings and critical messages (a control
// given less room than its parts need, a call on a widget in the wrong state).

#include <string>
#include <vector>

namespace talvora::testing {

// Keeps the warnings and critical messages GTK logs while it lives, on the GUI thread; they
// still reach the usual log too. One at a time.
class gtk_complaints {
public:
    gtk_complaints();
    ~gtk_complaints();
    gtk_complaints(gtk_complaints const&) = delete;
    gtk_complaints& operator=(gtk_complaints const&) = delete;

    std::vector<std::string> const& seen() const noexcept { return seen_; }

private:
    friend struct gtk_complaint_writer;
    std::vector<std::string> seen_;
};

} // namespace talvora::testing

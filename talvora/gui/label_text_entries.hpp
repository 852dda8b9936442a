#pragma once

#include <string>
#include <vector>

namespace talvora::gui {

// One text a glowing label shows or is fading out.
struct label_text_entry {
    int identifier = 0;
    std::wstring text;
    double opacity = 1.0;
    int age = 0; // animation ticks while it was the newest entry
};

// The texts of a glowing label, oldest first, and how they fade: a replaced text fades
// away within a few ticks, the newest one stays for 40 ticks and then fades too.
class label_text_entries {
public:
    // Appends the text as the newest entry, fully opaque; nothing happens when the newest
    // entry already shows this text. Returns whether an entry was added.
    bool set_text(int identifier, std::wstring text);

    // One animation tick: with n entries, the k-th (k = 1 ... n, oldest first) loses the
    // share (1 - (k/n)^2) * 0.4 of its opacity when it is not the newest; the newest ages by
    // one tick and, past its 40th, keeps 0.9 of its opacity. Entries below 0.01 go.
    void tick();

    std::vector<label_text_entry> const& entries() const noexcept { return entries_; }

private:
    std::vector<label_text_entry> entries_;
};

} // namespace talvora::gui

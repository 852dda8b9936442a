/*
 * Keeps a label's texts in a vector, oldest first. `set_text` appends a new text. `tick`, called
 * once per animation step, fades every entry and drops those that have become almost invisible.
 */
#include "talvora/gui/label_text_entries.hpp"

#include <algorithm>

namespace talvora::gui {
namespace {

constexpr int ticks_before_the_newest_fades = 40;
constexpr double newest_fade = 0.9;
constexpr double older_fade = 0.4;
constexpr double invisible = 0.01;

} // namespace

bool label_text_entries::set_text(int identifier, std::wstring text) {
    // Only the newest entry is compared, so an older entry that is still fading may hold the same
    // text as a newly added one.
    if (!entries_.empty() && entries_.back().text == text)
        return false;
    entries_.push_back({identifier, std::move(text)});
    return true;
}

void label_text_entries::tick() {
    auto const count = static_cast<double>(entries_.size());
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        auto& entry = entries_[index];
        if (index + 1 < entries_.size()) {
            // For example, with two entries the older one has position 0.5 and loses (1 − 0.25) ×
            // 0.4 = 0.3, keeping 0.7 of its opacity.
            double const position = static_cast<double>(index + 1) / count;
            entry.opacity *= 1.0 - (1.0 - position * position) * older_fade;
        } else if (++entry.age > ticks_before_the_newest_fades) {
            entry.opacity *= newest_fade;
        }
    }
    // Entries are removed only after the loop, so the indices and `count` stay consistent
    // throughout the pass.
    std::erase_if(entries_,
                  [](label_text_entry const& entry) { return entry.opacity < invisible; });
}

} // namespace talvora::gui

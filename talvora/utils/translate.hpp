#pragma once

#include <string>
#include <string_view>

namespace talvora {

// A text of the message catalogue: its number and the English text used when no
// translation is known. Declared once beside the code that raises or shows it. Number 0
// marks a text that is not in the catalogue and is always shown as it is.
struct catalogue_message {
    int number;
    std::wstring_view text;
};

// Looks a text up in the message catalogue. `entry` is 0 except for the names of
// metadata properties. Until translators are registered every lookup gives the
// English default; number 0 always does.
std::wstring translate(int number, int entry, std::wstring_view default_text);

inline std::wstring translate(catalogue_message const& message) {
    return translate(message.number, 0, message.text);
}

} // namespace talvora

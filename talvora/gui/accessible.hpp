#pragma once

#include <string>

class wxWindow;

namespace talvora::gui {

// What a window is to assistive technologies.
enum class accessible_role {
    label,     // text
    image,     // a picture
    animation, // a busy indicator
    list,      // a list of items
};

// Gives a window the name screen readers announce and tests find it by. Native controls
// with a label (buttons, check boxes, static texts) name themselves; a text field, a
// bitmap-only control or a window the program paints itself says nothing without this:
// wxWidgets passes neither window names nor labels of such windows on to GTK's
// accessibility objects, so the name is set there.
void set_accessible_name(wxWindow& window, std::wstring const& name);

// A caption as a screen reader should say it for the field beside it: "TSA URL: " gives
// "TSA URL", without the colon and spaces that lead the eye to the field.
std::wstring spoken_caption(std::wstring caption);

// The same, for a window the program paints itself, together with what it is.
void set_accessible_name(wxWindow& window, std::wstring const& name, accessible_role role);

} // namespace talvora::gui

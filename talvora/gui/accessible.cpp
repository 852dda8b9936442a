/*
 * Passes names and roles of wxWidgets windows on to the GTK accessibility object behind each
 * window. Windows without such an object are left alone. It also trims a caption to the form a
 * screen reader should speak.
 */
#include "talvora/gui/accessible.hpp"

#include "talvora/text/utf.hpp"

#include <gtk/gtk.h>

#include <wx/window.h>

namespace talvora::gui {
namespace {

AtkObject* accessible_object(wxWindow& window) {
    return gtk_widget_get_accessible(window.GetHandle());
}

AtkRole atk_role(accessible_role role) {
    switch (role) {
    case accessible_role::label:
        return ATK_ROLE_LABEL;
    case accessible_role::image:
        return ATK_ROLE_IMAGE;
    case accessible_role::animation:
        return ATK_ROLE_ANIMATION;
    case accessible_role::list:
        return ATK_ROLE_LIST;
    }
    // A value outside the enumerators gets the unknown role instead of an undefined result.
    return ATK_ROLE_UNKNOWN;
}

} // namespace

void set_accessible_name(wxWindow& window, std::wstring const& name) {
    // Nothing is set when the widget has no accessibility object. The name is converted to UTF-8
    // without failing on characters that cannot be converted.
    if (auto* const object = accessible_object(window))
        atk_object_set_name(object, text::wide_to_utf8_lenient(name).c_str());
}

std::wstring spoken_caption(std::wstring caption) {
    // Trailing spaces and colons are removed in any mix, so "Key : " gives "Key". A caption made
    // only of them becomes empty.
    while (!caption.empty() && (caption.back() == L' ' || caption.back() == L':'))
        caption.pop_back();
    return caption;
}

void set_accessible_name(wxWindow& window, std::wstring const& name, accessible_role role) {
    set_accessible_name(window, name);
    // The name is set before the role. Both steps look up the accessibility object separately, and
    // a missing object skips each of them.
    if (auto* const object = accessible_object(window))
        atk_object_set_role(object, atk_role(role));
}

} // namespace talvora::gui

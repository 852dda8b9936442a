// Every dialog completed with the keyboard alone, as its user presses the keys: Tab visits
// every control that takes the focus, in the order the eye reads them (top to bottom, left
// to right), each telling assistive technologies its name; Escape closes the dialog.
#include "gui/gui_fixture.hpp"
#include "gui/sample_windows.hpp"
#include "support/store_fixture.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <gtk/gtk.h>
#include <map>
#include <optional>
#include <ranges>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/propdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace talvora::gui {
namespace {

// A sample window for one test, destroyed at its end unless it went by itself (an about
// box destroys itself when closed).
class window_owner {
public:
    explicit window_owner(wxTopLevelWindow* window) : window_{window} {}
    window_owner(window_owner const&) = delete;
    window_owner& operator=(window_owner const&) = delete;
    ~window_owner() {
        if (window_)
            window_->Destroy();
    }
    wxTopLevelWindow* get() const { return window_.get(); }
    wxTopLevelWindow& operator*() const { return *window_; }

private:
    wxWeakRef<wxTopLevelWindow> window_;
};

bool takes_focus(wxWindow& window) {
    return window.IsShownOnScreen() && window.IsEnabled() && window.AcceptsFocus();
}

// The controls a user reaches with Tab: the shown and enabled controls that take the focus
// and hold no such control themselves (a file picker is reached in its field and its
// button), and the tabs of a book.
void collect_stops(wxWindow& window, std::vector<wxWindow*>& stops) {
    for (auto* const child : window.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShownOnScreen())
            continue;
        auto const before = stops.size();
        collect_stops(*child, stops);
        bool const holds_stops = stops.size() != before;
        if (dynamic_cast<wxBookCtrlBase*>(child) != nullptr ||
            (!holds_stops && dynamic_cast<wxControl*>(child) != nullptr && takes_focus(*child)))
            stops.insert(stops.begin() + static_cast<std::ptrdiff_t>(before), child);
    }
}

// The stop that holds the widget GTK gives the keyboard focus (a part of a control, often:
// the button inside a choice, the field of a combo box).
wxWindow* focused_stop(wxTopLevelWindow& window, std::vector<wxWindow*> const& stops) {
    GtkWidget* const focused = gtk_window_get_focus(GTK_WINDOW(window.GetHandle()));
    if (focused == nullptr)
        return nullptr;
    // A book comes before the stops on its pages: the innermost stop holding the focus is
    // the last one found.
    for (auto* const stop : std::views::reverse(stops))
        if (focused == stop->GetHandle() || gtk_widget_is_ancestor(focused, stop->GetHandle()))
            return stop;
    return nullptr;
}

// What a screen reader says when the stop gets the focus; for a book, its current tab.
std::wstring spoken_name(wxWindow& stop) {
    if (auto* const book = dynamic_cast<wxBookCtrlBase*>(&stop))
        return book->GetPageText(static_cast<std::size_t>(book->GetSelection())).ToStdWstring();
    return testing::accessible_name(stop);
}

std::string described(wxWindow& stop) {
    std::ostringstream out;
    out << wxString{stop.GetClassInfo()->GetClassName()}.ToStdString() << " \""
        << text::wide_to_utf8_lenient(spoken_name(stop)) << "\" at " << stop.GetScreenRect().x
        << "," << stop.GetScreenRect().y;
    return out.str();
}

// Whether two controls sit on one line: the middle of either lies within the other's height
// (a check box beside a taller button).
bool on_one_line(wxRect const& a, wxRect const& b) {
    auto const middle = [](wxRect const& r) { return r.y + r.height / 2; };
    return (middle(a) >= a.y && middle(b) >= a.y && middle(b) <= a.GetBottom()) ||
           (middle(a) >= b.y && middle(a) <= b.GetBottom());
}

// Whether `b` comes before `a` when reading: higher up, or on the same line further left.
bool reads_before(wxRect const& b, wxRect const& a) {
    return on_one_line(a, b) ? b.x < a.x : b.y < a.y;
}

// Whether `next` comes after `previous` when reading the dialog; a book holds its pages.
bool reads_after(wxWindow& previous, wxWindow& next) {
    auto const a = previous.GetScreenRect();
    auto const b = next.GetScreenRect();
    return a.Contains(b) || !reads_before(b, a);
}

// The first label inside a widget (a stock button holds an image and a label in a box).
GtkLabel* label_inside(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget))
        return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* const children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkLabel* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
        found = label_inside(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// The key that goes with Alt to press the control, when its label marks one with "&".
std::optional<guint> mnemonic_key(wxWindow& stop) {
    if (!GTK_IS_BUTTON(stop.GetHandle()))
        return std::nullopt;
    GtkLabel* const label = label_inside(stop.GetHandle());
    guint const key = label != nullptr ? gtk_label_get_mnemonic_keyval(label) : GDK_KEY_VoidSymbol;
    if (key == GDK_KEY_VoidSymbol)
        return std::nullopt;
    return gdk_keyval_to_lower(key);
}

// Every "&" of a label makes a mnemonic, and no two controls share one.
void check_mnemonics(std::vector<wxWindow*> const& stops) {
    std::map<guint, wxWindow*> keys;
    for (auto* const stop : stops) {
        auto const key = mnemonic_key(*stop);
        bool const marked = GTK_IS_BUTTON(stop->GetHandle()) &&
                            wxControl::RemoveMnemonics(stop->GetLabel()) != stop->GetLabel();
        EXPECT_EQ(key.has_value(), marked) << described(*stop);
        if (!key)
            continue;
        auto const [taken, added] = keys.emplace(*key, stop);
        EXPECT_TRUE(added) << described(*stop) << " shares its mnemonic with "
                           << described(*taken->second);
    }
}

void press_tab() {
    wxUIActionSimulator{}.Char(WXK_TAB);
    for (int round = 0; round < 10; ++round)
        wxTheApp->Yield(true);
}

// Walks the focus once around the dialog's current stops, starting at the first in reading
// order, and reports what a keyboard user would miss.
void walk_focus(wxTopLevelWindow& window) {
    std::vector<wxWindow*> stops;
    collect_stops(window, stops);
    ASSERT_FALSE(stops.empty());
    auto* const first = *std::ranges::min_element(stops, [](wxWindow* a, wxWindow* b) {
        return reads_before(a->GetScreenRect(), b->GetScreenRect());
    });
    window.Raise(); // the keyboard's focus on this window
    first->SetFocus();
    ASSERT_TRUE(testing::process_events_until([&] { return focused_stop(window, stops) == first; }))
        << "cannot focus " << described(*first);

    std::vector<wxWindow*> reached{first};
    for (std::size_t press = 0; press < 2 * stops.size() + 4; ++press) {
        press_tab();
        auto* const now = focused_stop(window, stops);
        if (now == nullptr || now == reached.back())
            continue; // focus inside a control's parts, or not moved yet
        if (now == first)
            break;
        EXPECT_TRUE(reads_after(*reached.back(), *now))
            << described(*now) << " is reached after " << described(*reached.back());
        reached.push_back(now);
    }
    EXPECT_EQ(focused_stop(window, stops), first)
        << "Tab does not come back to " << described(*first);
    check_mnemonics(stops);
    for (auto* const stop : stops) {
        EXPECT_NE(std::ranges::find(reached, stop), reached.end())
            << "Tab never reaches " << described(*stop);
        EXPECT_NE(spoken_name(*stop), L"") << described(*stop) << " has no accessible name";
    }
}

class keyboard_navigation_test : public testing::store_fixture {
protected:
    std::vector<testing::sample_window> const dialogs = testing::sample_dialogs(folder_.path());
};

TEST_F(keyboard_navigation_test, tab_reaches_every_control_in_reading_order_with_its_name) {
    for (auto const& sample : dialogs) {
        SCOPED_TRACE(sample.name);
        window_owner const window{sample.make()};
        testing::show_and_wait(*window);
        if (auto* const sheet = dynamic_cast<wxPropertySheetDialog*>(window.get())) {
            auto* const book = sheet->GetBookCtrl();
            for (std::size_t page = 0; page < book->GetPageCount(); ++page) {
                SCOPED_TRACE(book->GetPageText(page).ToStdString());
                book->SetSelection(page);
                testing::process_events_until(
                    [&] { return book->GetPage(page)->IsShownOnScreen(); });
                walk_focus(*window);
            }
        } else {
            walk_focus(*window);
        }
    }
}

// The single-line fields the user types into.
void collect_fields(wxWindow& window, std::vector<wxTextCtrl*>& fields) {
    for (auto* const child : window.GetChildren()) {
        if (auto* const field = dynamic_cast<wxTextCtrl*>(child);
            field && field->IsSingleLine() && field->IsEditable() && takes_focus(*field))
            fields.push_back(field);
        collect_fields(*child, fields);
    }
}

TEST_F(keyboard_navigation_test, enter_in_any_field_presses_the_default_button) {
    for (auto const& sample : dialogs) {
        SCOPED_TRACE(sample.name);
        window_owner const window{sample.make()};
        testing::show_and_wait(*window);
        std::vector<wxTextCtrl*> fields;
        collect_fields(*window, fields);
        if (fields.empty())
            continue;
        auto* const default_button = window.get()->GetDefaultItem();
        ASSERT_NE(default_button, nullptr) << "no default button";
        int presses = 0;
        // Counted only: the dialog's own handling (closing, importing) stays out.
        default_button->Bind(wxEVT_BUTTON, [&presses](wxCommandEvent&) { ++presses; });
        window.get()->Raise();
        for (auto* const field : fields) {
            field->SetFocus();
            testing::process_events_until([field] { return field->HasFocus(); });
            int const before = presses;
            wxUIActionSimulator{}.Char(WXK_RETURN);
            EXPECT_TRUE(testing::process_events_until([&] { return presses > before; }))
                << "Enter in \"" << text::wide_to_utf8_lenient(testing::accessible_name(*field))
                << "\" does nothing";
        }
    }
}

TEST_F(keyboard_navigation_test, escape_closes_every_dialog) {
    for (auto const& sample : dialogs) {
        SCOPED_TRACE(sample.name);
        window_owner const window{sample.make()};
        testing::show_and_wait(*window);
        window.get()->Raise(); // the keyboard's focus on this window
        testing::process_events_until([&] { return window.get()->IsActive(); });
        wxUIActionSimulator{}.Char(WXK_ESCAPE);
        EXPECT_TRUE(testing::process_events_until(
            [&] { return window.get() == nullptr || !window.get()->IsShown(); }));
    }
}

} // namespace
} // namespace talvora::gui

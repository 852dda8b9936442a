#pragma once

#include "talvora/localisation/translate.hpp"

#include <initializer_list>
#include <variant>

class wxPanel;
class wxSizer;
class wxWindow;

namespace talvora::gui {

// The parts the programs' settings dialogs build their pages from.

// An empty page of a settings book.
wxPanel* settings_page(wxWindow* book);

// A caption beside its field, the field named by the caption for screen readers. `shown` is
// what the row holds when the field sits inside a window of its own.
wxSizer* captioned(wxWindow* page, localisation::catalogue_message const& caption, wxWindow* field,
                   wxWindow* shown = nullptr);

// Controls and rows one below the other, in the order given (which is also the Tab order).
wxSizer* stacked(std::initializer_list<std::variant<wxWindow*, wxSizer*>> items);

// Makes `content` the page's layout, inside the page's margin.
void fill_page(wxWindow* page, wxSizer* content);

} // namespace talvora::gui

#pragma once

#include <string>

class wxDialog;
class wxFlexGridSizer;
class wxSizer;
class wxWindow;

namespace talvora::gui {

// Two columns of captions and what they caption, as the small prompts show them.
class field_grid {
public:
    explicit field_grid(wxWindow& parent);

    // A caption and a fact the user reads.
    void add_fact(std::wstring const& caption, std::wstring const& fact);
    // A caption and the control it names.
    void add_field(std::wstring const& caption, wxWindow& field);

    wxSizer* sizer() const noexcept;

private:
    wxWindow& parent_;
    wxFlexGridSizer* grid_;
};

// Lays out a prompt: the explanation on top, then `content`, then the standard buttons of
// `buttons` (wxOK, wxCANCEL, ...); the dialog sizes itself for its texts in any language.
void lay_out_with_buttons(wxDialog& dialog, std::wstring const& explanation, wxSizer* content,
                          long buttons);

} // namespace talvora::gui

#pragma once

#include "talvora/translation/translator_registry.hpp"

#include <string>

#include <wx/panel.h>

class wxButton;
class wxTextCtrl;

namespace talvora::gui {

// A language code the user may type or choose: a text field and a button beside it that
// opens the language list of `languages`' translators and puts the chosen code into the
// field.
class editable_locale_code : public wxPanel {
public:
    editable_locale_code(wxWindow* parent, std::wstring const& code,
                         translation::translator_registry& languages);

    std::wstring code() const;

    wxTextCtrl& code_field() const noexcept { return *field_; }
    wxButton& choose_button() const noexcept { return *choose_; }

private:
    void choose();

    translation::translator_registry& languages_;
    wxTextCtrl* field_ = nullptr;
    wxButton* choose_ = nullptr;
};

} // namespace talvora::gui

#pragma once

#include "talvora/gui/metadata_composition.hpp"

#include <optional>

#include <wx/dialog.h>

class wxButton;
class wxComboBox;
class wxScrolledWindow;

namespace talvora::gui {

// Composes the metadata to sign: a property of the chosen kind is added with "&Add" (as
// often as wanted), edited in its field and removed with its delete button. OK is possible
// only while at least one property is there.
class metadata_dialog : public wxDialog {
public:
    explicit metadata_dialog(wxWindow* parent);

    data::metadata_document document() const { return composition_.document(); }

    wxComboBox& kind_list() const noexcept { return *kinds_; }
    wxButton& add_button() const noexcept { return *add_; }
    wxScrolledWindow& property_area() const noexcept { return *area_; }

private:
    void add_property();
    void remove_property(wxWindow* widget, metadata_composition::handle property);
    void properties_changed();

    metadata_composition composition_;
    wxComboBox* kinds_ = nullptr;
    wxButton* add_ = nullptr;
    wxScrolledWindow* area_ = nullptr;
};

// Asks for the metadata of an action; nothing when the user cancels.
std::optional<data::metadata_document> ask_metadata(wxWindow* parent);

} // namespace talvora::gui

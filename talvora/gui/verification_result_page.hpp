#pragma once

#include "talvora/gui/verification_views.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <wx/panel.h>

class wxButton;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

namespace talvora::gui {

// One page of the verification information about results of one kind: the list of
// results, then for the selected one its status, error texts, particulars and buttons.
class verification_result_page : public wxPanel {
public:
    using view_function = std::function<result_view(std::optional<std::size_t> selected)>;
    using action_function = std::function<void(result_action, std::size_t selected)>;

    // `list_name` is what screen readers call the list; a button calls `act` with the
    // selected result, and only while the selected result's view enables it.
    verification_result_page(wxWindow* parent, std::wstring const& list_name,
                             std::wstring const& status_caption, result_entries const& entries,
                             view_function view_of, action_function act);

    // Makes the result at `index` the selected one, as choosing it in the list does.
    void select(std::size_t index);

    std::optional<std::size_t> selected() const noexcept { return selected_; }
    wxComboBox& result_list() const noexcept { return *list_; }
    wxStaticText& status() const noexcept { return *status_; }
    // The page's button for `action`; nullptr when the page has none.
    wxButton* button_for(result_action action) const;

private:
    void show_selected();

    view_function view_of_;
    action_function act_;
    std::optional<std::size_t> selected_;
    wxComboBox* list_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxTextCtrl* message_ = nullptr;
    wxTextCtrl* details_ = nullptr;
    std::vector<std::pair<wxStaticText*, wxTextCtrl*>> facts_;
    std::vector<std::pair<result_action, wxButton*>> buttons_;
};

} // namespace talvora::gui

#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxComboBox;
class wxStaticText;
class wxTextCtrl;

namespace talvora::gui {

// Shows the computed hashes of files and compares each with one the user enters, as the
// hash action leaves them: `paths[i]` has the hash `hashes[i]`.
class hash_match_dialog : public wxDialog {
public:
    hash_match_dialog(wxWindow* parent, std::wstring const& title, std::vector<std::wstring> paths,
                      std::vector<std::wstring> hashes);

    // The controls a user works with, for tests that drive the dialog.
    wxComboBox& path_choice() const noexcept { return *path_choice_; }
    wxTextCtrl& entered_hash() const noexcept { return *entered_hash_; }
    wxStaticText& result() const noexcept { return *result_; }

private:
    void show_selected_hash();
    void compare();

    std::vector<std::wstring> hashes_;
    wxComboBox* path_choice_ = nullptr;
    wxTextCtrl* computed_hash_ = nullptr;
    wxTextCtrl* entered_hash_ = nullptr;
    wxStaticText* result_ = nullptr;
};

// The hash comparison dialog titled "Hashes", shown until the user closes it.
void show_hash_match(wxWindow* parent, std::vector<std::wstring> paths,
                     std::vector<std::wstring> hashes);

} // namespace talvora::gui

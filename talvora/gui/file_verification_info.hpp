#pragma once

#include "talvora/gui/certificate_viewer_dialog.hpp"
#include "talvora/gui/verification_result_page.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <chrono>
#include <filesystem>
#include <functional>

#include <wx/bitmap.h>
#include <wx/propdlg.h>

namespace talvora::gui {

// Shows a certificate in the certificate viewer (by default, the viewer dialog).
using certificate_viewer = std::function<void(wxWindow* parent, pki::certificate const&)>;

// What the verification of one file found, on four pages: General, Hashes, Signatures and
// Timestamps. Titled with the file's path.
class file_verification_info : public wxPropertySheetDialog {
public:
    file_verification_info(wxWindow* parent, std::filesystem::path const& file,
                           pki::file_verification_results results, wxBitmap const& icon,
                           certificate_viewer view_certificate = show_certificate,
                           pki::time_point now = std::chrono::time_point_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now()));

    verification_result_page& hashes_page() const noexcept { return *hashes_; }
    verification_result_page& signatures_page() const noexcept { return *signatures_; }
    verification_result_page& timestamps_page() const noexcept { return *timestamps_; }

private:
    wxWindow* general_panel(std::filesystem::path const& file, wxBitmap const& icon);
    void act(result_action action, std::size_t selected);
    void show_page(verification_result_page& page, std::optional<std::size_t> result);

    pki::file_verification_results results_;
    certificate_viewer view_certificate_;
    verification_result_page* hashes_ = nullptr;
    verification_result_page* signatures_ = nullptr;
    verification_result_page* timestamps_ = nullptr;
};

// Opens the verification information of a listed file and waits until it is closed.
void show_verification_info(wxWindow* parent, std::filesystem::path const& file,
                            pki::file_verification_results const& results,
                            certificate_viewer const& view_certificate = show_certificate);

} // namespace talvora::gui

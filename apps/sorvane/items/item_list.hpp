#pragma once

#include "talvora/gui/file_verification_info.hpp"
#include "talvora/pki/utils/verification_results.hpp"
#include "talvora/registry/settings.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/vlbox.h>

namespace talvora::gui {
class image_store;
}

namespace talvora::sorvane {

// The actions the list runs on all of its items, in list order.
enum class action {
    hash,
    sign,
    timestamp,
    sign_and_timestamp,
    merge,
    verify,
    hash_strings_md5,
    hash_strings_sha1
};

// What the list needs from the program around it.
struct list_context {
    // The pictures of the actions and of the rows' overlays; outlives the list.
    gui::image_store const& images;
    // Read at the moment of use, so a changed setting holds for the next action.
    registry::sorvane_settings settings;
    // Shows a certificate from the verification information (the certificate viewer).
    gui::certificate_viewer view_certificate;
};

// The program's list of files (the items) and the actions on them. Kept sorted by path in
// ascending order of UTF-16 code units, case-sensitive, without two items of equal path.
// A custom-painted wxVListBox: the rows grow around the current one, which a native list
// cannot size per row; the current row is told to screen readers through the window's
// accessible name.
//
// Files dropped on the list are added; selected items dragged out of it carry their files;
// the Delete key removes the selected items; a double click shows an item's verification
// information.
class item_list : public wxVListBox {
public:
    item_list(wxWindow* frame, list_context context);
    ~item_list() override;

    // Adds one path: a regular file (a companion file stands for its document), or the
    // regular files directly in a directory. False when the path is neither (a device, a pipe
    // or a socket is not listed).
    // Fails with "Error locking file" when a file cannot be examined.
    bool add_path(std::filesystem::path const& path);
    // Adds several paths, asking first when there are more than 100; sorts, de-duplicates.
    // A path that fails ends the adding with its error; the paths added before it stay.
    void add_files(std::vector<std::filesystem::path> const& paths);
    void remove_selected();
    void remove_all();

    // Runs an action on all items inside the action guard (an error is shown in a box).
    void run_action(action what);
    // Merges the evidence of `sources` (archives) into the archive of `target`, then lists
    // `target`; inside a guard of its own.
    void merge_to(std::filesystem::path const& target,
                  std::vector<std::filesystem::path> const& sources);

    // Opens the verification information of the first selected item; nothing without one.
    void show_verification_info();

    // The items' paths in list order.
    std::vector<std::filesystem::path> paths() const;
    // What the last verification of the item in `row` found; null while it was not verified.
    std::shared_ptr<pki::file_verification_results const> results(std::size_t row) const;

    // Called after every change of the items, with the paths in list order.
    void on_paths_changed(std::function<void(std::vector<std::filesystem::path> const&)> listener);

private:
    struct state;

    wxCoord OnMeasureItem(std::size_t row) const override;
    void OnDrawItem(wxDC& dc, wxRect const& rect, std::size_t row) const override;
    void OnDrawBackground(wxDC& dc, wxRect const& rect, std::size_t row) const override;

    bool append_path(std::filesystem::path const& path);
    void add_with_progress(std::vector<std::filesystem::path> const& paths);
    void items_changed();
    void selection_changed();
    void on_key(wxKeyEvent& event);
    void on_mouse_down(wxMouseEvent& event);
    void on_mouse_motion(wxMouseEvent& event);
    std::optional<std::size_t> current_row() const;
    void find_current_row();

    std::unique_ptr<state> state_;
};

} // namespace talvora::sorvane

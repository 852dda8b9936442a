#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/listbox.h>
#include <wx/timer.h>

namespace talvora::gui {

// The merge file picker: the user collects evidence archives (with "Add files" or by
// dropping them on the list) whose signatures and timestamps are merged into one target.
// Every 2 seconds, on "Process files" and on OK, the listed files are handed to the
// processing routine and the list is emptied, so dropped files are merged without a press.
class multi_file_picker_dialog {
public:
    using paths = std::vector<std::filesystem::path>;
    // Merges the files into the target; its errors are shown and the dialog stays open.
    using processor = std::function<void(paths const& files)>;

    // The list of files, which takes files dropped on it.
    class file_list_box : public wxListBox {
    public:
        explicit file_list_box(wxWindow* parent);

        paths files() const;
        void append(paths const& files);
        // Inserts the files before the item under `point` (client coordinates), or at the
        // end when no item is there.
        void insert_at(wxPoint point, paths const& files);
    };

    class list_drop_target : public wxFileDropTarget {
    public:
        explicit list_drop_target(file_list_box& list) : list_{list} {}
        bool OnDropFiles(wxCoord x, wxCoord y, wxArrayString const& names) override;

    private:
        file_list_box& list_;
    };

    class base_dialog : public wxDialog {
    public:
        // How often the listed files are processed without a press.
        static constexpr int processing_milliseconds = 2000;

        base_dialog(wxWindow* parent, processor process);

        file_list_box& file_list() const noexcept { return *file_list_; }

        // Hands the listed files, if any, to the processing routine and empties the list.
        void process_files();

    private:
        void add_files();

        processor process_;
        file_list_box* file_list_ = nullptr;
        wxTimer processing_timer_;
    };
};

// Shows the merge file picker for one target until the user closes it. OK merges the files
// still listed; any other way of closing raises "Signature and timestamp merging" with
// code 1223 (cancelled by the user), which ends the merge of the remaining items.
void pick_merge_sources(wxWindow* parent, multi_file_picker_dialog::processor process);

} // namespace talvora::gui

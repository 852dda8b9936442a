#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <wx/listctrl.h>

namespace talvora::dormisk {

// The PDF files of the window, one row each: the full path and whether the program has
// signed the file. Files are dropped on it or handed over; activating a signed row (a
// double click, Enter) opens the file in the user's PDF viewer.
class file_list : public wxListCtrl {
public:
    // `confirm_many` is asked before so many files are added that the user may not mean it.
    file_list(wxWindow* parent, std::function<bool(std::size_t count)> confirm_many);

    // Inserts those `offered` files that the list takes at row `position` (at the end when
    // past it), in order.
    void add_files(std::vector<std::filesystem::path> const& offered, std::size_t position);
    void add_files(std::vector<std::filesystem::path> const& offered) {
        add_files(offered, paths().size());
    }

    std::vector<std::filesystem::path> const& paths() const noexcept { return paths_; }
    // The listed files not yet signed, in list order.
    std::vector<std::filesystem::path> unsigned_paths() const;
    bool is_signed(std::size_t row) const { return signed_.at(row); }

    void mark_signed(std::filesystem::path const& path);
    void remove(std::filesystem::path const& path);
    // The row under `point` (in the list's own coordinates), else the end of the list.
    std::size_t row_at(wxPoint point) const;

    // Opens the signed file of `row` with the desktop's application for PDF files.
    void open_signed(std::size_t row) const;

private:
    std::optional<std::size_t> row_of(std::filesystem::path const& path) const;
    void show_row(std::size_t row);

    std::function<bool(std::size_t)> confirm_many_;
    std::vector<std::filesystem::path> paths_;
    std::vector<bool> signed_;
};

} // namespace talvora::dormisk

/*
 * Keeps two vectors, paths_ and signed_, in step with the list control's rows: every insert,
 * removal or mark changes all three at the same index. add_files filters the offered paths through
 * files_to_add, and the drop target feeds dropped files to it at the row under the pointer.
 * mark_signed and remove find a row by exact path equality, and show_row rewrites the state column
 * from signed_.
 */
#include "file_list.hpp"

#include "file_list_rules.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/path_text.hpp"
#include "talvora/localisation/translate.hpp"

#include <algorithm>

#include <wx/dnd.h>
#include <wx/utils.h>

namespace talvora::dormisk {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message list_name{localisation::uncatalogued, L"PDF files"};
constexpr catalogue_message file_column{localisation::uncatalogued, L"File"};
constexpr catalogue_message state_column{localisation::uncatalogued, L"State"};
constexpr catalogue_message signed_state{localisation::uncatalogued, L"Signed"};

constexpr int path_column_width = 520;
constexpr int state_column_width = 120;

// Files dropped on the list go in at the row under the drop point.
class list_drop_target : public wxFileDropTarget {
public:
    explicit list_drop_target(file_list& list) : list_{list} {}

    // Dropping below the last row appends, because row_at then answers the list's size. The drop
    // is accepted even when no file is taken.
    bool OnDropFiles(wxCoord x, wxCoord y, wxArrayString const& names) override {
        std::vector<std::filesystem::path> dropped;
        for (auto const& name : names) {
            dropped.push_back(gui::path_from_text(name));
        }
        list_.add_files(dropped, list_.row_at({x, y}));
        return true;
    }

private:
    file_list& list_;
};

} // namespace

file_list::file_list(wxWindow* parent, std::function<bool(std::size_t count)> confirm_many)
    : wxListCtrl{parent,
                 wxID_ANY,
                 wxDefaultPosition,
                 wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME,
                 wxDefaultValidator,
                 L"listBox"},
      confirm_many_{std::move(confirm_many)} {
    gui::set_accessible_name(*this, translate(list_name));
    AppendColumn(translate(file_column), wxLIST_FORMAT_LEFT, path_column_width);
    AppendColumn(translate(state_column), wxLIST_FORMAT_LEFT, state_column_width);
    SetDropTarget(new list_drop_target{*this}); // the window owns its drop target
    Bind(wxEVT_LIST_ITEM_ACTIVATED,
         [this](wxListEvent& event) { open_signed(static_cast<std::size_t>(event.GetIndex())); });
}

void file_list::add_files(std::vector<std::filesystem::path> const& offered, std::size_t position) {
    // The count is of all offered paths, before filtering. For example, 100 dropped files ask the
    // question even if only two are PDFs, while 99 never do. Declining adds nothing.
    if (offered.size() >= files_needing_confirmation && !confirm_many_(offered.size())) {
        return;
    }
    // Callers may pass any position. For example, 7 on a three-row list inserts at 3.
    position = std::min(position, paths_.size());
    // Each taken path goes in at `position`, which then moves on. Offering a and b at row 1 of [x,
    // y] gives [x, a, b, y].
    for (auto const& path : files_to_add(paths_, offered)) {
        auto const at = static_cast<std::ptrdiff_t>(position);
        paths_.insert(paths_.begin() + at, path);
        signed_.insert(signed_.begin() + at, false);
        // The row must exist before show_row, which writes its second column.
        InsertItem(static_cast<long>(position), gui::path_text(path));
        show_row(position);
        ++position;
    }
}

std::vector<std::filesystem::path> file_list::unsigned_paths() const {
    std::vector<std::filesystem::path> waiting;
    for (std::size_t row = 0; row < paths_.size(); ++row) {
        if (!signed_[row]) {
            waiting.push_back(paths_[row]);
        }
    }
    return waiting;
}

std::optional<std::size_t> file_list::row_of(std::filesystem::path const& path) const {
    auto const found = std::ranges::find(paths_, path);
    if (found == paths_.end()) {
        return std::nullopt;
    }
    // The index of the first matching row.
    return static_cast<std::size_t>(found - paths_.begin());
}

void file_list::mark_signed(std::filesystem::path const& path) {
    if (auto const row = row_of(path)) {
        signed_[*row] = true;
        show_row(*row);
    }
}

void file_list::remove(std::filesystem::path const& path) {
    if (auto const row = row_of(path)) {
        auto const at = static_cast<std::ptrdiff_t>(*row);
        paths_.erase(paths_.begin() + at);
        signed_.erase(signed_.begin() + at);
        // The control's row is deleted at the same index, keeping it in step with the vectors.
        DeleteItem(static_cast<long>(*row));
    }
}

std::size_t file_list::row_at(wxPoint point) const {
    int flags = 0;
    long const row = HitTest(point, flags);
    // HitTest answers wxNOT_FOUND when the point is over no row; the end of the list is used then.
    return row == wxNOT_FOUND ? paths_.size() : static_cast<std::size_t>(row);
}

void file_list::open_signed(std::size_t row) const {
    // The bounds check also makes an event index of -1, cast to a huge unsigned value, do nothing.
    if (row < paths_.size() && signed_[row]) {
        wxLaunchDefaultApplication(gui::path_text(paths_[row]));
    }
}

void file_list::show_row(std::size_t row) {
    // Unsigned rows get an empty state cell.
    SetItem(static_cast<long>(row), 1, signed_[row] ? translate(signed_state) : wxString{});
}

} // namespace talvora::dormisk

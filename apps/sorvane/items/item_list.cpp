/*
 * Shows the program's files as a custom-painted, multi-selection list, and adds, removes, drags
 * and acts on them. Every path that enters goes through append_path, which turns folders and
 * companion files into item_info entries. Each adding and removing then ends in items_changed,
 * which sorts, de-duplicates, clears the selection and calls the listener, even when adding
 * throws. The current row is cached in the shared state on each selection change and read by
 * measuring, painting and the accessible name. Actions and merges run inside guarded, which turns
 * failures into error boxes, and the rows are repainted afterwards.
 */
#include "apps/sorvane/items/item_list.hpp"

#include "apps/sorvane/items/file_processor.hpp"
#include "apps/sorvane/items/item_actions.hpp"
#include "apps/sorvane/items/item_paths.hpp"
#include "apps/sorvane/items/user_messages.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/file_count_text.hpp"
#include "talvora/gui/file_icon_cache.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/item_row_lines.hpp"
#include "talvora/gui/item_row_painter.hpp"
#include "talvora/gui/message_boxes.hpp"
#include "talvora/gui/progress/progress_starter.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/utils/merge.hpp"

#include <algorithm>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dataobj.h>
#include <wx/dc.h>
#include <wx/dnd.h>
#include <wx/toplevel.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;
using localisation::translate;

constexpr catalogue_message add_question{{.sorvane = 205},
                                         L"Do you really want to add %FILECOUNT% files ?"};
constexpr catalogue_message add_question_title{{.sorvane = 206}, L"Adding files"};
constexpr catalogue_message adding_title{{.sorvane = 207}, L"Adding files"};
constexpr catalogue_message adding_cancelled{{.sorvane = 208}, L"Action cancelled by user"};
constexpr catalogue_message action_unknown_error{{.sorvane = 191}, L"Unknown error"};
constexpr catalogue_message merging_files_title{{.sorvane = 371}, L"Merging files"};
constexpr catalogue_message merge_to_unknown_error{{.sorvane = 244}, L"Unknown error"};
constexpr catalogue_message merge_to_unknown_title{{.sorvane = 245}, L"Unknown error"};
constexpr catalogue_message merge_cancelled{{.sorvane = 190}, L"Action cancelled by user"};
constexpr catalogue_message message_title{localisation::uncatalogued, L"Message"};
constexpr catalogue_message list_name{localisation::uncatalogued, L"Files"};
constexpr catalogue_message vanished{localisation::uncatalogued, L"Moved or deleted"};
constexpr catalogue_message info_title{localisation::uncatalogued, L"Verification info"};

// More paths than this at once are added only after the user agrees.
constexpr std::size_t paths_without_question = 100;
// How far the mouse moves with the button down before selected items are dragged out.
constexpr int drag_distance = 8;
// The merge-to operation shows its progress only once this many sources are done while as
// many remain, so that a merge of a few files shows no dialog.
constexpr std::size_t merge_progress_delay = 3;

// Makes the path absolute and removes "." and ".." lexically, without resolving links. When
// absolute fails, it returns an empty path, and the given path is then only normalised. Two
// spellings of one file, such as "docs/../a.pdf" and "a.pdf", therefore end up equal, and
// items_changed keeps just one of them.
std::filesystem::path full_path(std::filesystem::path const& path) {
    std::error_code ignored;
    auto full = std::filesystem::absolute(path, ignored);
    return (full.empty() ? path : full).lexically_normal();
}

// Makes the desktop draw the user's attention to the window's frame. The toolkit handles
// pending commands first, which needs its main loop: without one (before it runs) the
// request is left out.
void request_attention(wxWindow& window) {
    // Only a top-level window can request attention, so the frame that holds the list is looked
    // up.
    auto* const top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&window));
    if (top && wxTheApp->GetMainLoop())
        top->RequestUserAttention();
}

// Adds the files dropped on the list; an error is shown rather than lost in the toolkit.
class item_drop_target : public wxFileDropTarget {
public:
    explicit item_drop_target(item_list& list) : list_{list} {}

    // Each dropped name is converted with the file-name conversion, and all of them are added in
    // one call. The question for more than 100 paths and the single sort then apply to the drop as
    // a whole. The drop reports failure when adding threw.
    bool OnDropFiles(wxCoord, wxCoord, wxArrayString const& names) override {
        std::vector<std::filesystem::path> paths;
        for (auto const& name : names)
            paths.emplace_back(name.ToStdString(wxConvFile));
        return guarded(
            &list_, [&] { list_.add_files(paths); }, translate(action_unknown_error),
            translate(add_question_title));
    }

private:
    item_list& list_;
};

// Tells the merge's progress to a progress dialog that appears only for many sources.
class merge_progress_dialog : public pki::merge_progress {
public:
    merge_progress_dialog(wxWindow* parent, std::size_t total)
        : progress_{parent,    translate(merging_files_title), total, merge_progress_delay, false,
                    wxBitmap{}} {}

    // A report with zero processed passes nothing on. Later reports pass processed − 1, the index
    // of the last finished source, the same way add_with_progress passes indices from zero;
    // processed 4 tells the dialog index 3. Yield lets the dialog paint and its Cancel be pressed.
    // Once a report is refused, cancelled_ stays true.
    bool report(std::size_t processed, std::size_t, std::wstring const& source) override {
        bool const go_on = processed == 0 || progress_.after(processed - 1, source);
        wxTheApp->Yield(true);
        cancelled_ = cancelled_ || !go_on;
        return go_on;
    }

    bool cancelled() const noexcept { return cancelled_; }

private:
    gui::progress_starter progress_;
    bool cancelled_ = false;
};

} // namespace

// Kept behind a pointer, so the header names none of these types. `current` caches the row found
// by find_current_row. `press` is where the left button last went down, and it is cleared once a
// drag starts.
struct item_list::state {
    explicit state(list_context c) : context{std::move(c)} {}

    list_context context;
    item_vector items;
    gui::file_icon_cache icons;
    std::unique_ptr<gui::item_row_painter> painter;
    std::function<void(std::vector<std::filesystem::path> const&)> listener;
    std::optional<wxPoint> press;
    std::optional<std::size_t> current;
};

item_list::item_list(wxWindow* frame, list_context context)
    : wxVListBox{frame,         wxID_ANY,     wxDefaultPosition, wxSize{500, 200},
                 wxLB_MULTIPLE, L"wxVListBox"},
      state_{std::make_unique<state>(std::move(context))} {
    // Made after the state, because it refers to the state's image store and icon cache. The row
    // count is set only in items_changed, so the list starts with no rows.
    state_->painter =
        std::make_unique<gui::item_row_painter>(*this, state_->context.images, state_->icons);
    SetDropTarget(new item_drop_target{*this}); // the window owns its drop target
    // A selection event refreshes the cached current row and the accessible name. A double click
    // opens the first selected item's information.
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { selection_changed(); });
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { show_verification_info(); });
    Bind(wxEVT_KEY_DOWN, &item_list::on_key, this);
    Bind(wxEVT_LEFT_DOWN, &item_list::on_mouse_down, this);
    Bind(wxEVT_MOTION, &item_list::on_mouse_motion, this);
    gui::set_accessible_name(*this, translate(list_name), gui::accessible_role::list);
}

item_list::~item_list() = default;

// Returns the cached row only while it is inside the items and the toolkit still calls it current.
// After a removal or a key move, this yields nothing rather than a stale index.
std::optional<std::size_t> item_list::current_row() const {
    auto const current = state_->current;
    if (!current || *current >= state_->items.size() || !IsCurrent(*current))
        return std::nullopt;
    return current;
}

// The toolkit tells which row is current only row by row (IsCurrent) in a list of several
// selections: it is looked up when the selection changes, and kept.
void item_list::find_current_row() {
    // Resets first, so a list with no current row ends with none; the scan is linear in the number
    // of items.
    state_->current.reset();
    for (std::size_t row = 0; row < state_->items.size(); ++row) {
        if (IsCurrent(row)) {
            state_->current = row;
            return;
        }
    }
}

wxCoord item_list::OnMeasureItem(std::size_t row) const {
    // Each row's height comes from the painter, given the row and the current row, so the rows
    // grow around the current one.
    return state_->painter->row_height(row, current_row());
}

void item_list::OnDrawItem(wxDC& dc, wxRect const& rect, std::size_t row) const {
    // A row outside the items is left blank.
    if (row >= state_->items.size())
        return;
    auto const& item = *state_->items[row];
    // The results are held as a shared pointer for the whole paint. A worker storing new results
    // meanwhile cannot free the ones being drawn.
    auto const results = item.results();
    state_->painter->paint(dc, rect, gui::item_row{item.path(), results.get()},
                           gui::nearness(row, current_row()), IsSelected(row));
    // A file moved, deleted or replaced since it was listed gets a red mark. The mark sits at the
    // right end, 8 pixels from the edge, and is centred vertically.
    if (!item.unchanged()) {
        auto const text = translate(vanished);
        auto const extent = dc.GetTextExtent(text);
        dc.SetTextForeground(*wxRED);
        dc.DrawText(text, rect.GetRight() - extent.GetWidth() - 8,
                    rect.GetTop() + (rect.GetHeight() - extent.GetHeight()) / 2);
    }
}

// The painter fills each row itself, selected or not.
void item_list::OnDrawBackground(wxDC&, wxRect const&, std::size_t) const {}

// Does the work of add_path without items_changed, so add_files can add many paths with one sort
// at the end. A directory is handed to add_files, which sorts and notifies by itself, and may ask
// first when the folder holds more than 100 files. A status error leaves no regular type, so a
// missing path returns false. A companion such as a.pdf.tvasig is replaced by a.pdf and checked
// again, so a missing document is not listed. item_info's constructor may throw.
bool item_list::append_path(std::filesystem::path const& given) {
    auto const path = full_path(given);
    std::error_code error;
    auto const status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        add_files(regular_files_in(path));
        return true;
    }
    // Devices, pipes and sockets are no documents: reading one could wait for ever.
    if (!std::filesystem::is_regular_file(status))
        return false;
    if (auto const document = companion_document(path))
        return append_path(*document);
    state_->items.push_back(std::make_shared<item_info>(path));
    return true;
}

bool item_list::add_path(std::filesystem::path const& path) {
    bool added = false;
    try {
        // items_changed runs on both paths. Items appended before a failure are still sorted,
        // counted and reported before the error goes on to the caller.
        added = append_path(path);
    } catch (...) {
        items_changed();
        throw;
    }
    items_changed();
    return added;
}

void item_list::add_files(std::vector<std::filesystem::path> const& paths) {
    try {
        // Up to 100 paths are added straight away, and 101 bring the question. Declining adds
        // nothing, but the list is still refreshed. The desktop is asked to draw attention to the
        // frame before the question.
        if (paths.size() <= paths_without_question) {
            for (auto const& path : paths)
                append_path(path);
        } else {
            request_attention(*this);
            if (gui::ask_yes_no(this, gui::with_file_count(translate(add_question), paths.size()),
                                translate(add_question_title)))
                add_with_progress(paths);
        }
    } catch (...) {
        items_changed();
        throw;
    }
    items_changed();
}

// Each path is appended before its progress is told. A cancel therefore keeps everything added so
// far, including that path, and the caller's items_changed lists them.
void item_list::add_with_progress(std::vector<std::filesystem::path> const& paths) {
    gui::progress_starter progress{
        this,         translate(adding_title),
        paths.size(), 0,
        false,        wxArtProvider::GetBitmap(wxART_NEW_DIR, wxART_OTHER, wxSize{48, 48})};
    for (std::size_t index = 0; index < paths.size(); ++index) {
        append_path(paths[index]);
        bool const go_on = progress.after(index, paths[index]);
        wxTheApp->Yield(true); // shows the progress and lets Cancel through
        if (!go_on) {
            gui::show_message(this, translate(adding_cancelled), translate(message_title));
            return;
        }
    }
}

void item_list::items_changed() {
    auto& items = state_->items;
    // The sort is stable, so equal paths keep their order, and unique keeps the first of each run.
    // That is the item listed earlier, with its identity and results; the newly appended duplicate
    // is dropped. The selection is cleared because the sort moves rows, and the listener is called
    // last, so it sees the final list.
    std::ranges::stable_sort(items, in_list_order, &item_info::path);
    auto const duplicates = std::ranges::unique(
        items, [](auto const& a, auto const& b) { return a->path() == b->path(); });
    items.erase(duplicates.begin(), duplicates.end());
    DeselectAll();
    SetItemCount(items.size());
    RefreshAll();
    selection_changed();
    if (state_->listener)
        state_->listener(paths());
}

void item_list::remove_selected() {
    // Builds a new vector rather than erasing in place, so the row indices passed to IsSelected
    // still match the items during the scan.
    item_vector kept;
    for (std::size_t row = 0; row < state_->items.size(); ++row)
        if (!IsSelected(row))
            kept.push_back(state_->items[row]);
    state_->items = std::move(kept);
    items_changed();
}

void item_list::remove_all() {
    state_->items.clear();
    items_changed();
}

void item_list::run_action(action what) {
    // The actions work on the same shared items. Whether they complete or fail, the rows are
    // repainted and the accessible text refreshed, because the items may hold new results. The
    // items are not re-sorted here.
    item_actions actions{*this, state_->context, state_->items};
    guarded(
        this, [&] { actions.run(what); }, translate(action_unknown_error), action_title(what));
    RefreshAll();
    selection_changed();
}

void item_list::merge_to(std::filesystem::path const& target,
                         std::vector<std::filesystem::path> const& sources) {
    guarded(
        this,
        [&] {
            // The dialog lives only inside the guard. When the merge throws, the target is not
            // listed. After a cancel, the message is shown and the target is still added, because
            // merge_to returned.
            merge_progress_dialog progress{this, sources.size()};
            pki::merge_to(target, sources, &progress);
            if (progress.cancelled())
                gui::show_message(this, translate(merge_cancelled), translate(message_title));
            add_path(target);
        },
        translate(merge_to_unknown_error), translate(merge_to_unknown_title));
}

void item_list::show_verification_info() {
    unsigned long cookie = 0;
    // Only the first selected row is shown, even when several are selected.
    auto const first = GetFirstSelected(cookie);
    if (first == wxNOT_FOUND)
        return;
    // Held as a shared pointer, so the item stays alive while the dialog is open. A file that no
    // longer matches throws inside the guard and shows its error instead. An item that was never
    // verified shows empty results.
    auto const item = state_->items[static_cast<std::size_t>(first)];
    guarded(
        this,
        [&] {
            item->check_unchanged();
            auto const results = item->results();
            gui::show_verification_info(this, item->path(),
                                        results ? *results : pki::file_verification_results{},
                                        state_->context.view_certificate);
        },
        translate(action_unknown_error), translate(info_title));
}

std::vector<std::filesystem::path> item_list::paths() const {
    std::vector<std::filesystem::path> paths;
    paths.reserve(state_->items.size());
    for (auto const& item : state_->items)
        paths.push_back(item->path());
    return paths;
}

std::shared_ptr<pki::file_verification_results const> item_list::results(std::size_t row) const {
    // at throws std::out_of_range for a row outside the items.
    return state_->items.at(row)->results();
}

void item_list::on_paths_changed(
    std::function<void(std::vector<std::filesystem::path> const&)> listener) {
    state_->listener = std::move(listener);
}

// Row sizes and texts depend on the current row: every change repaints the whole list, and
// screen readers hear the current row through the list's name.
void item_list::selection_changed() {
    find_current_row();
    RefreshAll();
    // The name is the list's name, then the current file's name, the vanished mark and the lines
    // the painter draws for a current row, all joined by ", " after ": ".
    auto name = translate(list_name);
    if (auto const row = current_row()) {
        auto const& item = *state_->items[*row];
        auto const results = item.results();
        name += L": " + item.path().filename().wstring();
        if (!item.unchanged())
            name += L", " + translate(vanished);
        for (auto const& line : gui::item_row_lines(results.get(), gui::row_nearness::current))
            name += L", " + line;
    }
    gui::set_accessible_name(*this, name, gui::accessible_role::list);
}

void item_list::on_key(wxKeyEvent& event) {
    auto const key = event.GetKeyCode();
    // Delete removes the selected items and consumes the key. Any other key goes on to the list,
    // and the current row is looked up only after the list has handled the key, since CallAfter
    // runs once the event is done.
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) {
        remove_selected();
        return;
    }
    event.Skip();
    CallAfter([this] { selection_changed(); }); // the key may have moved the current row
}

void item_list::on_mouse_down(wxMouseEvent& event) {
    // Remembers the press, so a later motion can measure the drag. Skip lets the list still select
    // the row.
    state_->press = event.GetPosition();
    event.Skip();
}

void item_list::on_mouse_motion(wxMouseEvent& event) {
    event.Skip();
    if (!event.LeftIsDown() || !state_->press || GetSelectedCount() == 0)
        return;
    // The distance is the sum of the horizontal and vertical moves. Moving 5 right and 3 down (8)
    // starts a drag, while 4 and 3 (7) does not.
    auto const moved = event.GetPosition() - *state_->press;
    if (std::abs(moved.x) + std::abs(moved.y) < drag_distance)
        return;
    // Reset before dragging, so the rest of this motion cannot start a second drag. DoDragDrop
    // blocks until the drop ends and allows copying only.
    state_->press.reset();
    wxFileDataObject files;
    for (std::size_t row = 0; row < state_->items.size(); ++row)
        if (IsSelected(row))
            files.AddFile(state_->items[row]->path().wstring());
    wxDropSource source{files, this};
    source.DoDragDrop(wxDrag_CopyOnly);
}

} // namespace talvora::sorvane

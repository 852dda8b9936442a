/*
 * Runs a modal picker in which evidence archives collect in a list box, from a file chooser or by
 * drag and drop, and are handed in batches to a processor the caller supplies. base_dialog builds
 * the list, its buttons and a repeating timer. The timer, the Process button and OK all call
 * process_files, which snapshots the list, clears it and runs the processor through guarded_call.
 * The drop target writes straight into the list it was made for. pick_merge_sources turns any
 * close other than OK into a cancelled error for the caller.
 */
#include "talvora/gui/multi_file_picker_dialog.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message merging_title{{.sorvane = 202},
                                                        L"Signature and timestamp merging"};
constexpr localisation::catalogue_message add_files_label{{.sorvane = 353}, L"Add &files"};
constexpr localisation::catalogue_message process_files_label{{.sorvane = 354}, L"&Process files"};
constexpr localisation::catalogue_message remove_all_label{{.sorvane = 355}, L"&Remove all"};
constexpr localisation::catalogue_message choose_archive_title{{.sorvane = 356}, L"Choose archive"};
constexpr localisation::catalogue_message unknown_error{localisation::uncatalogued,
                                                        L"Unknown error"};

using paths = multi_file_picker_dialog::paths;

// Converts with the file-name converter, the same conversion that fn_str uses when paths_of and
// files() turn the text back into paths.
wxString text_of(std::filesystem::path const& path) {
    return wxString{path.c_str(), *wxConvFileName};
}

// Each chosen or dropped name becomes one path, in the order given; an empty array gives an empty
// list.
paths paths_of(wxArrayString const& names) {
    paths files;
    for (auto const& name : names)
        files.emplace_back(name.fn_str().data());
    return files;
}

} // namespace

// Extended selection lets several rows be selected at once; the list has no caption of its own, so
// the merging title is its accessible name.
multi_file_picker_dialog::file_list_box::file_list_box(wxWindow* parent)
    : wxListBox{parent,  wxID_ANY,      wxDefaultPosition,  wxDefaultSize, 0,
                nullptr, wxLB_EXTENDED, wxDefaultValidator, L"listBox"} {
    set_accessible_name(*this, localisation::translate(merging_title));
}

// Reads the rows back as paths in display order, which is the order the processor receives them.
paths multi_file_picker_dialog::file_list_box::files() const {
    paths listed;
    for (unsigned index = 0; index < GetCount(); ++index)
        listed.emplace_back(GetString(index).fn_str().data());
    return listed;
}

void multi_file_picker_dialog::file_list_box::append(paths const& files) {
    for (auto const& file : files)
        Append(text_of(file));
}

// The files go in one after another from the row under the point, so they keep their order and
// push the hit row down. Example: dropping a and b on row 2 of [x, y, z] gives [x, y, a, b, z].
void multi_file_picker_dialog::file_list_box::insert_at(wxPoint point, paths const& files) {
    int const under = HitTest(point);
    // When no row lies under the point, for instance empty space below the rows or an empty list,
    // the files go at the end.
    if (under == wxNOT_FOUND) {
        append(files);
        return;
    }
    auto position = static_cast<unsigned>(under);
    for (auto const& file : files)
        Insert(text_of(file), position++);
}

// Returning true accepts every drop; the files are only listed here and wait for the timer or a
// button to run process_files.
bool multi_file_picker_dialog::list_drop_target::OnDropFiles(wxCoord x, wxCoord y,
                                                             wxArrayString const& names) {
    list_.insert_at({x, y}, paths_of(names));
    return true;
}

multi_file_picker_dialog::base_dialog::base_dialog(wxWindow* parent, processor process)
    : wxDialog{parent,
               wxID_ANY,
               wxString{localisation::translate(merging_title)},
               wxDefaultPosition,
               wxSize{450, 200},
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               L"dialog"},
      process_{std::move(process)}, processing_timer_{this} {
    // Child windows belong to the dialog and are destroyed with it, so these raw news are not
    // deleted here.
    file_list_ = new file_list_box(this);
    file_list_->SetDropTarget(new list_drop_target(*file_list_)); // the list owns it
    auto* const add = new wxButton(this, wxID_ANY, localisation::translate(add_files_label));
    auto* const process_now =
        new wxButton(this, wxID_ANY, localisation::translate(process_files_label));
    auto* const remove_all =
        new wxButton(this, wxID_ANY, localisation::translate(remove_all_label));

    auto* const buttons = new wxBoxSizer(wxVERTICAL);
    for (auto* const button : {add, process_now, remove_all})
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
    auto* const body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(file_list_, 1, wxEXPAND | wxRIGHT, 8);
    body->Add(buttons, 0);
    auto* const layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(body, 1, wxEXPAND | wxALL, 10);
    layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizer(layout);
    SetMinSize(GetBestSize());
    // IncTo only grows the 450 by 200 starting size; for example, a best size of 500 by 180 gives
    // 500 by 200.
    auto size = GetSize();
    size.IncTo(GetBestSize()); // room for the texts in every language
    SetSize(size);

    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_files(); });
    process_now->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { process_files(); });
    remove_all->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { file_list_->Clear(); });
    // The timer is owned by the dialog, so its ticks arrive here; it repeats every
    // processing_milliseconds from the end of the constructor.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { process_files(); });
    // This handler ends the dialog itself, after the files still listed have been processed, so OK
    // never closes with unprocessed files left in the list.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            process_files();
            EndModal(wxID_OK);
        },
        wxID_OK);
    processing_timer_.Start(processing_milliseconds);
}

// The list is copied and cleared before the processor runs, so a later tick or press during
// processing finds it empty and does not hand the same files over again; an empty list makes every
// trigger do nothing.
void multi_file_picker_dialog::base_dialog::process_files() {
    auto const files = file_list_->files();
    if (files.empty())
        return;
    file_list_->Clear();
    guarded_call([this, &files] { process_(files); }, localisation::translate(unknown_error),
                 localisation::translate(merging_title));
}

// wxFD_MULTIPLE allows several archives at once and wxFD_CHANGE_DIR makes the working directory
// follow the chosen folder; cancelling the chooser leaves the list unchanged.
void multi_file_picker_dialog::base_dialog::add_files() {
    wxFileDialog chooser{this,
                         localisation::translate(choose_archive_title),
                         {},
                         {},
                         L"*.talvora",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_CHANGE_DIR,
                         wxDefaultPosition,
                         wxDefaultSize,
                         L"filedlg"};
    if (chooser.ShowModal() != wxID_OK)
        return;
    wxArrayString chosen;
    chooser.GetPaths(chosen);
    file_list_->append(paths_of(chosen));
}

// Blocks until the dialog closes. Files still listed at OK have already been processed by the OK
// handler, so the only work left here is turning Cancel or the close box into a cancelled
// winapi_error.
void pick_merge_sources(wxWindow* parent, multi_file_picker_dialog::processor process) {
    multi_file_picker_dialog::base_dialog dialog{parent, std::move(process)};
    if (dialog.ShowModal() != wxID_OK)
        throw winapi_error{localisation::translate(merging_title), error_code::cancelled};
}

} // namespace talvora::gui

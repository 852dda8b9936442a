/*
 * The main window shows a file list above a row of tool buttons, with a menu. Every menu entry and
 * tool button with the same id reaches one handler, which runs inside the command guard. Unless
 * several instances are allowed, the window serves a hand-over service through which later starts
 * pass files and the verify command. That work, like the first start's, goes through when_enabled,
 * which queues it while the window is disabled and retries it on a timer. The window's place and
 * size are restored at construction and saved at destruction.
 */
#include "frame.hpp"

#include "command_ids.hpp"
#include "main_menu.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/gui/about_box.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/certificate_viewer_dialog.hpp"
#include "talvora/gui/instance/instance_server.hpp"
#include "talvora/gui/instance/start_again.hpp"
#include "talvora/gui/path_text.hpp"
#include "talvora/gui/settings_dialog.hpp"
#include "talvora/gui/tool_panel.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/version.hpp"
#include "version_file.hpp"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <wx/generic/msgdlgg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message unknown_error{{.sorvane = 244}, L"Unknown error"};
constexpr catalogue_message unknown_error_title{{.sorvane = 245}, L"Unknown error"};
constexpr catalogue_message settings_unknown_error{{.sorvane = 291}, L"Unknown error"};
constexpr catalogue_message settings_modification{{.sorvane = 292}, L"Settings modification"};
constexpr catalogue_message quit_question{{.sorvane = 373}, L"Are you sure you want to quit?"};
constexpr catalogue_message title{{.sorvane = 365}, L"Talvora Signer and Timestamper"};
constexpr catalogue_message choose_files{{.sorvane = 368}, L"Choose file(s)"};
constexpr catalogue_message all_files{{.sorvane = 369}, L"*.*"};
constexpr catalogue_message choose_directory{{.sorvane = 370}, L"Choose directory"};

constexpr catalogue_message exit_tool{{.sorvane = 30}, L"Exit"};
constexpr catalogue_message settings_tool{{.sorvane = 31}, L"Settings"};
constexpr catalogue_message sign_tool{{.sorvane = 32}, L"Sign files"};
constexpr catalogue_message timestamp_tool{{.sorvane = 33}, L"Timestamp files"};
constexpr catalogue_message signstamp_tool{{.sorvane = 34}, L"Sign and timestamp files"};
constexpr catalogue_message merge_tool{{.sorvane = 35}, L"Merge signatures and timestamps"};
constexpr catalogue_message verify_tool{{.sorvane = 36}, L"Verify files"};

// The only command that run_command acts on; any other is ignored.
constexpr std::wstring_view verify_command = L"verify";
// How often handed-over work that waits for a running action looks whether it may run.
constexpr int waiting_check_milliseconds = 200;

// Built at each call, so the labels are translated when the panel is made.
std::vector<gui::tool> tools_config() {
    return {
        {translate(exit_tool), L"exit", command_id::exit},
        {translate(settings_tool), L"settings", command_id::settings},
        {translate(sign_tool), L"signature", command_id::sign},
        {translate(timestamp_tool), L"timestamp", command_id::timestamp},
        {translate(signstamp_tool), L"signstamp", command_id::sign_and_timestamp},
        {translate(merge_tool), L"merge", command_id::merge},
        {translate(verify_tool), L"verify", command_id::verify},
    };
}

struct action_command {
    int id;
    action what;
};

// Commands that run a list action, each id mapped to the action item_list runs for it;
// bind_commands binds them all in one loop.
constexpr action_command action_commands[] = {
    {command_id::hash, action::hash},
    {command_id::hash_dialog_md5, action::hash_strings_md5},
    {command_id::hash_dialog_sha1, action::hash_strings_sha1},
    {command_id::sign, action::sign},
    {command_id::timestamp, action::timestamp},
    {command_id::sign_and_timestamp, action::sign_and_timestamp},
    {command_id::verify, action::verify},
    {command_id::merge, action::merge},
};

struct web_command {
    int id;
    wchar_t const* address;
};

// Commands that open a page in the default browser.
constexpr web_command web_commands[] = {
    {command_id::online_documentation, web::documentation},
    {command_id::homepage, web::home_page},
    {command_id::install_ca_certificate, web::ca_certificate},
    {command_id::install_ca_crl, web::ca_revocation_list},
    {command_id::request_personal_certificate, web::personal_certificate_request},
};

// A yes/no question titled with the program's name.
bool confirmed(wxWindow* parent, std::wstring const& question) {
    wxGenericMessageDialog box{parent, question, translate(title), wxYES_NO | wxICON_QUESTION};
    return box.ShowModal() == wxID_YES;
}

// Runs a command handler inside the command guard.
void guarded(std::function<void()> const& handler) {
    guarded_call(handler, translate(unknown_error), translate(unknown_error_title));
}

} // namespace

gui::instance_names const& sorvane_instance() {
    // Made once on first use and shared by the hand-over service here and the start's client, so
    // both use the same names.
    static gui::instance_names const names{
        "Talvora_Startup", L"Local\\Talvora-sorvane", {L"verify"}, true};
    return names;
}

sorvane::sorvane(std::wstring const& window_title)
    : wxFrame{nullptr,           wxID_ANY,      window_title,
              wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              L"frame"} {
    build_menus_and_tools();
    // The hand-over service runs only when several instances are not allowed; otherwise each start
    // opens its own window.
    if (!settings_.allow_multiple_instances()) {
        start_hand_over_service();
    }
    bind_commands();
    Bind(wxEVT_CLOSE_WINDOW, &sorvane::on_close, this);
    // The timer only drives run_waiting_work. when_enabled starts it, and it is stopped once the
    // queue is empty.
    waiting_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { run_waiting_work(); });
    // Placement follows SetSizerAndFit in build_menus_and_tools, so a saved size replaces the
    // fitted one.
    place_as_saved();
    Show();
}

sorvane::~sorvane() {
    // Where the window is and how large, for the next start (the setters ignore failures).
    auto const position = GetPosition();
    auto const size = GetSize();
    settings_.set_window_position({position.x, position.y});
    settings_.set_window_size({size.GetWidth(), size.GetHeight()});
    // The service was given this window, and it is released here, while the window's members and
    // base still exist.
    server_.reset();
}

void sorvane::build_menus_and_tools() {
    SetMenuBar(new main_menu);
    items_ = new item_list{this, list_context{images_, settings_, &gui::show_certificate}};
    tools_ = new gui::tool_panel{this, images_, tools_config(), translate(title)};
    auto* const layout = new wxBoxSizer{wxVERTICAL};
    layout->Add(items_, 1, wxEXPAND);
    layout->Add(tools_, 0, wxEXPAND);
    // Never smaller than the list's first size and the whole row of tool buttons; a first
    // start without a saved size opens at that size rather than the toolkit's small default.
    SetSizerAndFit(layout);
}

void sorvane::start_hand_over_service() {
    server_ = std::make_unique<gui::instance_server>(sorvane_instance(), *this);
    // If listening fails the service is dropped, and the window runs without taking hand-overs.
    if (!server_->listen()) {
        server_.reset();
    }
}

void sorvane::on_command(int id, std::function<void()> handler) {
    // One guarded callable serves both the menu entry and the tool button that share this id.
    auto const call = [handler = std::move(handler)](wxCommandEvent&) { guarded(handler); };
    Bind(wxEVT_MENU, call, id);
    Bind(wxEVT_BUTTON, call, id);
}

void sorvane::bind_commands() {
    on_command(command_id::exit, [this] { Close(); });
    on_command(command_id::move_to_center, [this] { Centre(wxBOTH); });
    on_command(command_id::move_to_corner, [this] { move_to_corner(); });
    on_command(command_id::add_files, [this] { add_chosen_files(); });
    on_command(command_id::add_directory, [this] { add_chosen_directory(); });
    on_command(command_id::remove_all, [this] { items_->remove_all(); });
    on_command(command_id::about, [this] { about(); });
    // No help contents are shipped: the command exists and does nothing.
    on_command(command_id::contents, [] {});
    on_command(command_id::settings, [this] { settings(); });
    on_command(command_id::show_publisher_certificate, [this] {
        gui::show_certificate(this, pki::publisher_auth::built_in_certificate());
    });
    on_command(command_id::verification_info, [this] { items_->show_verification_info(); });
    for (auto const& command : action_commands) {
        // Each handler keeps its own copy of the table entry's action.
        on_command(command.id, [this, what = command.what] { items_->run_action(what); });
    }
    for (auto const& page : web_commands) {
        on_command(page.id, [address = page.address] { wxLaunchDefaultBrowser(address); });
    }
}

void sorvane::place_as_saved() {
    // A saved position and a saved size are each applied only when one is stored.
    if (auto const position = settings_.window_position()) {
        Move(position->x, position->y);
    }
    if (auto const size = settings_.window_size()) {
        SetSize(size->width, size->height);
    } else {
        // Room for the logo beside the tool buttons and for a few rows with their details.
        wxSize first = GetSize();
        // IncTo only grows: a fitted 600 by 500 becomes 720 by 500 (scaled for the display's DPI),
        // and a larger fitted size stays as it is.
        first.IncTo(FromDIP(wxSize{720, 480}));
        SetSize(first);
    }
}

void sorvane::on_close(wxCloseEvent& event) {
    // No question is asked when the setting is off or the close can't be vetoed; answering no
    // keeps the window open.
    if (settings_.do_app_close_query() && event.CanVeto() &&
        !confirmed(this, translate(quit_question))) {
        event.Veto();
        return;
    }
    // Every close that is not vetoed destroys the frame here.
    Destroy();
}

void sorvane::move_to_corner() {
    // The display that holds the window, so the window moves to that screen's top-left corner.
    wxRect const screen = wxDisplay{this}.GetGeometry();
    Move(screen.GetTopLeft());
}

void sorvane::add_chosen_files() {
    wxFileDialog dialog{this,
                        translate(choose_files),
                        {},
                        {},
                        translate(all_files),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE | wxFD_CHANGE_DIR,
                        wxDefaultPosition,
                        wxDefaultSize,
                        L"filedlg"};
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // With wxFD_MULTIPLE, GetPaths gives every chosen file, and each one is added separately.
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    for (auto const& path : chosen) {
        items_->add_path(gui::path_from_text(path));
    }
}

void sorvane::add_chosen_directory() {
    wxDirDialog dialog{this,
                       translate(choose_directory),
                       {},
                       wxDD_DEFAULT_STYLE,
                       wxDefaultPosition,
                       wxDefaultSize,
                       L"wxDirCtrl"};
    if (dialog.ShowModal() == wxID_OK) {
        items_->add_path(gui::path_from_text(dialog.GetPath()));
    }
}

void sorvane::about() {
    // The version shown is the program_version string, converted from UTF-8.
    gui::show_about_box(this, localisation::catalogue_program::sorvane,
                        wxString::FromUTF8(program_version).ToStdWstring());
}

void sorvane::settings() {
    bool restart = false;
    // An exception from the dialog is shown by the guard and leaves restart false.
    guarded_call([&] { restart = gui::run_settings_dialog(this); },
                 translate(settings_unknown_error), translate(settings_modification));
    if (!restart) {
        return;
    }
    // The new start must not hand its files to this window: the service goes first.
    server_.reset();
    // Once the new start is launched, this window closes. If launching fails, the service comes
    // back in single-instance mode so that hand-overs work again.
    if (gui::start_again_with(items_->paths())) {
        Close();
    } else if (!settings_.allow_multiple_instances()) {
        start_hand_over_service();
    }
}

void sorvane::add_files(std::vector<std::filesystem::path> const& files) {
    // The files are copied into the work, since it may run later from the queue.
    when_enabled([this, files] { items_->add_files(files); });
}

void sorvane::merge_to(std::filesystem::path const& target,
                       std::vector<std::filesystem::path> const& sources) {
    when_enabled([this, target, sources] { items_->merge_to(target, sources); });
}

void sorvane::run_command(std::wstring const& command) {
    // Commands other than verify are ignored.
    if (command == verify_command) {
        when_enabled([this] { items_->run_action(action::verify); });
    }
}

void sorvane::when_enabled(std::function<void()> work) {
    // Work runs at once only when the window is enabled and nothing older is waiting, so queued
    // work keeps its order. Otherwise it is queued and checked every 200 ms.
    if (IsEnabled() && waiting_work_.empty()) {
        guarded(work);
        return;
    }
    waiting_work_.push_back(std::move(work));
    waiting_timer_.Start(waiting_check_milliseconds);
}

void sorvane::run_waiting_work() {
    // Queued work runs in arrival order while the window stays enabled. If a piece leaves the
    // window disabled, the rest waits for a later tick.
    while (IsEnabled() && !waiting_work_.empty()) {
        auto const work = std::move(waiting_work_.front());
        waiting_work_.erase(waiting_work_.begin());
        guarded(work);
    }
    // The timer keeps ticking while any work is left.
    if (waiting_work_.empty()) {
        waiting_timer_.Stop();
    }
}

void sorvane::request_attention() {
    // The toolkit first handles what is pending, which needs its main loop: before the loop
    // runs there is nothing to draw attention away from, and the request is left out.
    if (wxTheApp->GetMainLoop() != nullptr) {
        RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
}

} // namespace talvora::sorvane

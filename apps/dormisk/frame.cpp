/*
 * Builds the main window with the file list above the tool panel. It also starts a hand-over
 * server that receives later starts' files and commands. Tool buttons and internal requests share
 * one path: post_command queues a button event with the command's id, and on_command's handler
 * runs it through guarded_call. signing_runs_ and close_after_signing_ together defer a close
 * asked for during a batch until the batch ends. The window's position and size are read from the
 * settings when it is made and written back when it is destroyed.
 */
#include "frame.hpp"

#include "file_list.hpp"
#include "settings_dialog.hpp"
#include "signing_batch.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/gui/file_count_text.hpp"
#include "talvora/gui/instance/instance_server.hpp"
#include "talvora/gui/instance/start_again.hpp"
#include "talvora/gui/message_boxes.hpp"
#include "talvora/gui/tool_panel.hpp"
#include "talvora/localisation/translate.hpp"

#include <string>

#include <wx/app.h>
#include <wx/sizer.h>

namespace talvora::dormisk {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message unknown_error{{.dormisk = 37}, L"Unknown error"};
constexpr catalogue_message unknown_error_title{{.dormisk = 38}, L"Unknown error"};
constexpr catalogue_message settings_unknown_error{{.dormisk = 205}, L"Unknown error"};
constexpr catalogue_message settings_modification{{.dormisk = 206}, L"Settings modification"};
constexpr catalogue_message adding_question{{.dormisk = 207},
                                            L"Do you really want to add %FILECOUNT% files ?"};
constexpr catalogue_message adding_title{{.dormisk = 208}, L"Adding files"};
constexpr catalogue_message title{{.dormisk = 209}, L"Talvora PDF file signer"};
constexpr catalogue_message quit_question{{.dormisk = 215}, L"Are you sure you want to quit?"};

constexpr catalogue_message exit_tool{{.dormisk = 179}, L"Exit"};
constexpr catalogue_message settings_tool{{.dormisk = 180}, L"Settings"};
constexpr catalogue_message sign_tool{{.dormisk = 181}, L"Sign and timestamp files"};

// The same text is given to the instance names as an accepted command and matched in run_command.
constexpr std::wstring_view sign_command = L"sign";
constexpr int initial_width = 700;
constexpr int initial_height = 400;

std::vector<gui::tool> tools_config() {
    return {
        {translate(exit_tool), L"exit", command_id::exit},
        {translate(settings_tool), L"settings", command_id::settings},
        {translate(sign_tool), L"signstamp", command_id::sign},
    };
}

bool confirm_adding(wxWindow* parent, std::size_t count) {
    return gui::ask_yes_no(parent, gui::with_file_count(translate(adding_question), count),
                           translate(adding_title));
}

// Queued, not processed now: the handler runs later from the event loop, after the current handler
// has returned.
void post_command(wxWindow& window, int id) {
    wxQueueEvent(&window, new wxCommandEvent{wxEVT_BUTTON, id});
}

} // namespace

gui::instance_names const& dormisk_instance() {
    static gui::instance_names const names{
        "Talvora_Dormisk_Startup", L"Local\\Talvora-dormisk", {std::wstring{sign_command}}, false};
    return names;
}

dormisk::dormisk(std::vector<std::filesystem::path> const& files, bool auto_sign, bool auto_close)
    : wxFrame{nullptr,
              wxID_ANY,
              translate(title),
              wxDefaultPosition,
              {initial_width, initial_height},
              wxDEFAULT_FRAME_STYLE,
              L"frame"},
      auto_close_{auto_close} {
    // The list must exist before add_files below dereferences files_.
    build_list_and_tools();
    start_hand_over_service();
    files_->add_files(files);
    on_command(command_id::exit, [this] { Close(); });
    on_command(command_id::settings, [this] { settings(); });
    on_command(command_id::sign, [this] { sign(); });
    Bind(wxEVT_CLOSE_WINDOW, &dormisk::on_close, this);
    place_as_saved();
    Show();
    // Posting instead of calling keeps the batch out of the constructor, which OnInit still has to
    // follow with SetTopWindow.
    if (auto_sign) {
        post_command(*this, command_id::sign);
    }
}

dormisk::~dormisk() {
    // Where the window is and how large, for the next start (the setters ignore failures).
    auto const position = GetPosition();
    auto const size = GetSize();
    settings_.set_window_position({position.x, position.y});
    settings_.set_window_size({size.GetWidth(), size.GetHeight()});
    // The server was given this window as its target, so it is stopped here while the window is
    // still whole.
    server_.reset();
}

void dormisk::build_list_and_tools() {
    // Large offers make the list call back into confirm_adding with this frame as the question's
    // parent.
    files_ = new file_list{this, [this](std::size_t count) { return confirm_adding(this, count); }};
    tools_ = new gui::tool_panel{this, images_, tools_config(), translate(title)};
    auto* const layout = new wxBoxSizer{wxVERTICAL};
    layout->Add(files_, 1, wxEXPAND);
    layout->Add(tools_, 0, wxEXPAND);
    SetSizer(layout);
}

void dormisk::start_hand_over_service() {
    server_ = std::make_unique<gui::instance_server>(dormisk_instance(), *this);
    // Without a listening service the window still works; later starts then fail to connect and
    // open their own windows.
    if (!server_->listen()) {
        server_.reset();
    }
}

void dormisk::on_command(int id, std::function<void()> handler) {
    Bind(
        wxEVT_BUTTON,
        [handler = std::move(handler)](wxCommandEvent&) {
            // Every tool command runs under guarded_call with the same two unknown-error texts.
            guarded_call(handler, translate(unknown_error), translate(unknown_error_title));
        },
        id);
}

void dormisk::place_as_saved() {
    // Each value is applied only when one was saved; otherwise the 700 by 400 default and the
    // default position remain.
    if (auto const position = settings_.window_position()) {
        Move(position->x, position->y);
    }
    if (auto const size = settings_.window_size()) {
        SetSize(size->width, size->height);
    }
}

void dormisk::on_close(wxCloseEvent& event) {
    // The batch runs on this window's stack: the window goes once it has ended.
    if (signing_runs_ > 0 && event.CanVeto()) {
        close_after_signing_ = true;
        event.Veto();
        return;
    }
    // The question is asked only without auto-close, with the setting on and a close that can be
    // vetoed. Answering no keeps the window.
    if (!auto_close_ && settings_.do_app_close_query() && event.CanVeto() &&
        !gui::ask_yes_no(this, translate(quit_question), translate(title))) {
        event.Veto();
        return;
    }
    // This handler does not Skip, so it has to destroy the window itself.
    Destroy();
}

void dormisk::settings() {
    bool restart = false;
    guarded_call(
        [&] {
            settings_dialog dialog{this, settings_};
            // A restart follows only when OK was pressed and the dialog reports that one is
            // needed.
            restart = dialog.ShowModal() == wxID_OK && dialog.restart_needed();
        },
        translate(settings_unknown_error), translate(settings_modification));
    if (restart) {
        start_again();
    }
}

void dormisk::start_again() {
    // The new start must not hand its files to this window: the service goes first.
    server_.reset();
    // Only unsigned files are carried over, each made absolute before being passed on.
    std::vector<std::filesystem::path> waiting;
    for (auto const& path : files_->unsigned_paths()) {
        waiting.push_back(std::filesystem::absolute(path));
    }
    // On success, Close goes through on_close, which may still ask the quit question. On failure,
    // the service is started again so that this window keeps taking hand-overs.
    if (gui::start_again_with(waiting)) {
        Close();
    } else {
        start_hand_over_service();
    }
}

void dormisk::sign() {
    // Events handled while the batch runs can post sign again; this returns at once for them.
    if (signing_runs_ > 0) {
        return;
    }
    ++signing_runs_;
    // Also when the batch fails: a close asked for meanwhile is carried out after it.
    struct run_ends {
        dormisk& window;
        ~run_ends() {
            --window.signing_runs_;
            if (window.close_after_signing_) {
                window.close_after_signing_ = false;
                // Exit is posted rather than Close called, so that the close happens after sign
                // has returned.
                post_command(window, command_id::exit);
            }
        }
    } const ends{*this};
    signing_batch{*this, *files_}.run();
    // When run throws, this is skipped and the error goes on to guarded_call.
    if (auto_close_) {
        post_command(*this, command_id::exit);
    }
}

void dormisk::add_files(std::vector<std::filesystem::path> const& files) {
    files_->add_files(files);
}

void dormisk::merge_to(std::filesystem::path const& /*target*/,
                       std::vector<std::filesystem::path> const& /*sources*/) {
    // The service takes no merge command, so a hand-over never asks for one.
}

void dormisk::run_command(std::wstring const& command) {
    // Any other command is ignored.
    if (command == sign_command) {
        post_command(*this, command_id::sign);
    }
}

void dormisk::request_attention() {
    // The toolkit first handles what is pending, which needs its main loop: before the loop
    // runs there is nothing to draw attention away from, and the request is left out.
    if (wxTheApp->GetMainLoop() != nullptr) {
        RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
}

} // namespace talvora::dormisk

/*
 * Starts the windowed program. OnInit runs start inside a try and turns any exception into a
 * message box and a false return. start first tries to reach an instance that already runs; if it
 * can, it passes the command line over and ends this start. Otherwise it builds the main window,
 * acts on the command line there and sets up crash recovery, holding the start-up lock until all
 * of that is done.
 */
#include "application.hpp"

#include "first_start.hpp"
#include "frame.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/instance/instance_client.hpp"
#include "talvora/gui/instance/recovery_file.hpp"
#include "talvora/gui/instance/startup_lock.hpp"
#include "talvora/gui/message_box_presenter.hpp"
#include "talvora/gui/platform_dialogs.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/busyinfo.h>
#include <wx/msgdlg.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <wx/generic/msgdlgg.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message title{{.sorvane = 365}, L"Talvora Signer and Timestamper"};
constexpr catalogue_message starting_up{{.sorvane = 387}, L"Starting up ... please wait"};
constexpr catalogue_message not_shut_down{
    {.sorvane = 374}, L"The application was not shutdown properly last time it was used."};
constexpr catalogue_message attempt_recovery{
    {.sorvane = 375},
    L"Do you want to attempt to recover the application to the state prior to shutdown?"};
constexpr catalogue_message recover_title{{.sorvane = 376}, L"Recover from application crash"};
constexpr catalogue_message initialization_error{localisation::uncatalogued,
                                                 L"Error during application initialization"};
constexpr catalogue_message startup_error{localisation::uncatalogued, L"Startup error"};

constexpr char const* program_name = "sorvane";

// Serves as plan_first_start's question: yes loads the recovery file's files, no deletes the file.
bool wants_recovery() {
    wxString const question = translate(not_shut_down) + L"\n\n" + translate(attempt_recovery);
    wxGenericMessageDialog box{nullptr, question, translate(recover_title),
                               wxYES_NO | wxICON_QUESTION};
    return box.ShowModal() == wxID_YES;
}

// Of the switches only -v is passed on, as the command "verify", sent before the merge target and
// the files; hash, sign and timestamp requests are not handed over.
void hand_over(command_line const& line, gui::instance_client& client) {
    if (line.verify) {
        client.send_command(L"verify");
    }
    if (line.merge_to) {
        client.send_merge(*line.merge_to);
    }
    for (auto const& file : line.files) {
        client.send_file(file);
    }
}

} // namespace

bool talvora_sorvane::OnInit() {
    // Start-up runs inside the start-up guard.
    try {
        return start();
    } catch (detailed_runtime_error const& error) {
        // The error's details go in the box's text and its message in the title.
        wxMessageBox(error.details(), error.message(), wxOK | wxICON_ERROR);
    } catch (...) {
        wxMessageBox(translate(initialization_error), translate(startup_error),
                     wxOK | wxICON_ERROR);
    }
    return false;
}

bool talvora_sorvane::start() {
    gui::install_message_box_presenter();
    gui::install_platform_dialogs();

    // When the line was not parsed its switches and files are ignored, but the start still goes
    // on.
    bool const process = line_.result == command_line::outcome::parsed;
    gui::startup_lock lock{sorvane_instance().lock_name};
    gui::instance_client client{sorvane_instance().service};
    // A successful connect means another instance serves. This start hands over, lets go of the
    // lock and returns false, so the toolkit ends without opening a window.
    if (client.connect()) {
        if (process) {
            hand_over(line_, client);
        }
        client.disconnect();
        lock.release();
        handed_over_ = true;
        return false;
    }
    sorvane* frame = nullptr;
    {
        wxBusyInfo const busy{translate(starting_up)};
        frame = new sorvane{translate(title)}; // the toolkit owns the window
    }
    SetTopWindow(frame);
    if (process) {
        process_here(*frame);
    }
    watch_for_crashes(*frame);
    // The lock is released only after the frame exists; the frame's constructor may start the
    // hand-over service.
    lock.release();
    return true;
}

void talvora_sorvane::process_here(sorvane& frame) {
    auto const plan =
        plan_first_start(line_, gui::recovery_file_path(program_name), wants_recovery);
    if (plan.merge_target) {
        frame.merge_to(*plan.merge_target, plan.files);
    } else {
        frame.add_files(plan.files);
    }
    for (int const command : plan.commands) {
        wxQueueEvent(&frame, new wxCommandEvent{wxEVT_BUTTON, command});
    }
}

void talvora_sorvane::watch_for_crashes(sorvane& frame) {
    // True only for a parsed line with -r, as the recovery restart command gives.
    bool const started_by_recovery = line_.result == command_line::outcome::parsed && line_.recover;
    std::string const program = argv[0].utf8_string();
    // The restart command is this program's path plus --recover. The recovery object gets the
    // current list at once and again on every change of the list.
    crash_recovery_ = std::make_unique<gui::crash_recovery>(
        gui::recovery_file_path(program_name), std::vector<std::string>{program, recover_switch},
        started_by_recovery);
    crash_recovery_->update(frame.items().paths());
    frame.items().on_paths_changed(
        [recovery = crash_recovery_.get()](auto const& paths) { recovery->update(paths); });
}

int talvora_sorvane::OnExit() {
    // Destroyed here, before the toolkit's own exit.
    crash_recovery_.reset();
    return wxApp::OnExit();
}

} // namespace talvora::sorvane

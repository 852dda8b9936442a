#include "application.hpp"

#include "command_ids.hpp"
#include "frame.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/instance/instance_client.hpp"
#include "talvora/gui/instance/recovery_file.hpp"
#include "talvora/gui/instance/startup_lock.hpp"
#include "talvora/gui/message_box_presenter.hpp"
#include "talvora/gui/platform_dialogs.hpp"
#include "talvora/localisation/translate.hpp"

#include <system_error>

#include <wx/busyinfo.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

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

// The command-line switches that run actions, in the order they run.
struct queued_command {
    bool command_line::*given;
    int id;
};
constexpr queued_command queued_commands[] = {
    {&command_line::hash, command_id::hash},
    {&command_line::sign, command_id::sign},
    {&command_line::timestamp, command_id::timestamp},
    {&command_line::signstamp, command_id::sign_and_timestamp},
    {&command_line::verify, command_id::verify},
};

bool wants_recovery() {
    wxString const question = translate(not_shut_down) + L"\n\n" + translate(attempt_recovery);
    return wxMessageBox(question, translate(recover_title), wxYES_NO | wxICON_QUESTION) == wxYES;
}

// The files of the recovery file, when there is one and it is to be recovered; the file
// is gone afterwards either way.
std::vector<std::filesystem::path> recovered_files(bool recover) {
    auto const file = gui::recovery_file_path(program_name);
    std::error_code error;
    if (!recover && std::filesystem::exists(file, error) && !wants_recovery()) {
        std::filesystem::remove(file, error);
        return {};
    }
    return gui::take_recovered_paths(file);
}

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
        wxMessageBox(error.details(), error.message(), wxOK | wxICON_ERROR);
    } catch (...) {
        wxMessageBox(translate(initialization_error), translate(startup_error),
                     wxOK | wxICON_ERROR);
    }
    return false;
}

bool talvora_sorvane::start() {
    wxImage::AddHandler(new wxPNGHandler);
    gui::install_message_box_presenter();
    gui::install_platform_dialogs();

    bool const process = line_.result == command_line::outcome::parsed;
    gui::startup_lock lock{sorvane_instance().lock_name};
    gui::instance_client client{sorvane_instance().service};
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
    lock.release();
    return true;
}

void talvora_sorvane::process_here(sorvane& frame) {
    if (line_.merge_to) {
        frame.merge_to(*line_.merge_to, line_.files);
    } else {
        auto files = line_.files;
        auto recovered = recovered_files(line_.recover);
        files.insert(files.end(), recovered.begin(), recovered.end());
        frame.add_files(files);
    }
    for (auto const& command : queued_commands) {
        if (line_.*command.given) {
            wxQueueEvent(&frame, new wxCommandEvent{wxEVT_BUTTON, command.id});
        }
    }
}

void talvora_sorvane::watch_for_crashes(sorvane& frame) {
    bool const started_by_recovery = line_.result == command_line::outcome::parsed && line_.recover;
    std::string const program = argv[0].utf8_string();
    crash_recovery_ = std::make_unique<gui::crash_recovery>(
        gui::recovery_file_path(program_name), std::vector<std::string>{program, recover_switch},
        started_by_recovery);
    crash_recovery_->update(frame.items().paths());
    frame.items().on_paths_changed(
        [recovery = crash_recovery_.get()](auto const& paths) { recovery->update(paths); });
}

int talvora_sorvane::OnExit() {
    crash_recovery_.reset();
    return wxApp::OnExit();
}

} // namespace talvora::sorvane

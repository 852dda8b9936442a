#include "application.hpp"

#include "frame.hpp"
#include "talvora/gui/instance/instance_client.hpp"
#include "talvora/gui/instance/startup_lock.hpp"
#include "talvora/gui/message_box_presenter.hpp"
#include "talvora/gui/platform_dialogs.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/busyinfo.h>

namespace talvora::dormisk {
namespace {

constexpr localisation::catalogue_message starting_up{{.dormisk = 223},
                                                      L"Starting up ... please wait"};

} // namespace

// Start-up errors (the start-up lock's) are not caught here: they end the program through
// the toolkit's handling of unhandled errors.
bool talvora_dormisk::OnInit() {
    // The image handlers (PNG among them) are registered by the image store, before it
    // loads the first picture.
    gui::install_message_box_presenter();
    gui::install_platform_dialogs();

    gui::startup_lock lock{dormisk_instance().lock_name};
    gui::instance_client client{dormisk_instance().service};
    if (client.connect()) {
        for (auto const& file : line_.files) {
            client.send_file(std::filesystem::absolute(file));
        }
        if (line_.auto_sign) {
            client.send_command(L"sign");
        }
        client.disconnect();
        lock.release();
        handed_over_ = true;
        return false;
    }
    dormisk* frame = nullptr;
    {
        wxBusyInfo const busy{translate(starting_up)};
        frame = new dormisk{line_.files, line_.auto_sign, line_.auto_close}; // the toolkit owns it
    }
    SetTopWindow(frame);
    lock.release();
    return true;
}

} // namespace talvora::dormisk

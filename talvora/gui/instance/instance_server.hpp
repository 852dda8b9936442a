#pragma once

#include "talvora/gui/instance/hand_over.hpp"

#include <memory>

#include <wx/ipc.h>

namespace talvora::gui {

// The service of a running program that takes over the files of later starts: a wxWidgets
// IPC server on a Unix socket in the runtime folder. The folder is the user's alone (0700)
// and the socket is made 0600; each connection is also asked for its peer's user (the
// socket's credentials) and one from another user is refused. A connection collects its
// executes and pokes (see hand_over) and hands them to the target when the other side
// disconnects.
class instance_server : public wxServer {
public:
    instance_server(instance_names names, hand_over_target& target);
    instance_server(instance_server const&) = delete;
    instance_server& operator=(instance_server const&) = delete;
    // Connections still open deliver nothing once the server is gone.
    ~instance_server() override;

    // Starts listening; false when the socket cannot be made. The runtime folder's failures
    // are raised.
    bool listen();

    wxConnectionBase* OnAcceptConnection(wxString const& topic) override;

private:
    instance_names names_;
    std::shared_ptr<hand_over_target*> target_;
};

} // namespace talvora::gui

/*
 * Serves later starts of a running program. listen makes the service socket in the runtime folder
 * and narrows it to the owner. OnAcceptConnection creates one self-deleting connection for each
 * start on the hand-over topic. At its first message, each connection checks the peer's user
 * before passing executes and pokes to a hand_over. On disconnect, the collected work goes to the
 * target through a pointer shared with the server, which the destructor clears.
 */
#include "talvora/gui/instance/instance_server.hpp"

#include "talvora/gui/instance/runtime_folder.hpp"
#include "talvora/gui/path_text.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/socket.h>

namespace talvora::gui {
namespace {

// SO_PEERCRED gives the user id of the process at the other end; a failing getsockopt counts as a
// foreign peer.
bool peer_is_this_user(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

class hand_over_connection : public wxConnection {
public:
    hand_over_connection(instance_names const& names, std::shared_ptr<hand_over_target*> target)
        : received_{names}, target_{std::move(target)} {}

    // A refused peer gets false for every message, and nothing it sends is recorded.
    bool OnExecute(wxString const&, void const* data, size_t size, wxIPCFormat format) override {
        return trusted_peer() &&
               received_.execute(GetTextFromData(data, size, format).ToStdWstring());
    }

    bool OnPoke(wxString const& topic, wxString const& item, void const*, size_t,
                wxIPCFormat) override {
        return trusted_peer() && received_.poke(topic.ToStdWstring(), path_from_text(item));
    }

    // A connection that sent nothing was never checked but has nothing to deliver. Once the server
    // is gone, *target_ is null and nothing is delivered. delete this matches the new in
    // OnAcceptConnection and must stay the last use of the object.
    bool OnDisconnect() override {
        if (!refused_ && *target_ != nullptr) {
            received_.deliver(**target_);
        }
        delete this;
        return true;
    }

private:
    // Asked at the first message, once the connection has its socket.
    bool trusted_peer() {
        // The check runs once, and its answer holds for the rest of the connection.
        if (!checked_) {
            checked_ = true;
            refused_ =
                m_sock == nullptr || !peer_is_this_user(static_cast<int>(m_sock->GetSocket()));
        }
        return !refused_;
    }

    hand_over received_;
    std::shared_ptr<hand_over_target*> target_;
    bool checked_ = false;
    bool refused_ = false;
};

} // namespace

instance_server::instance_server(instance_names names, hand_over_target& target)
    : names_{std::move(names)}, target_{std::make_shared<hand_over_target*>(&target)} {}

// Clearing the shared pointer, not the connections, lets each live connection see at its own
// disconnect that the target is gone.
instance_server::~instance_server() {
    *target_ = nullptr;
}

bool instance_server::listen() {
    auto const socket = runtime_folder() / socket_file_name(names_.service);
    if (!Create(path_text(socket))) {
        return false;
    }
    // The socket file is limited to owner read and write; a failing chmod makes listen return
    // false.
    return ::chmod(socket.c_str(), S_IRUSR | S_IWUSR) == 0;
}

wxConnectionBase* instance_server::OnAcceptConnection(wxString const& topic) {
    // Connections asked on any other topic are turned away.
    if (topic != wxString{hand_over_topic.data(), hand_over_topic.size()}) {
        return nullptr;
    }
    return new hand_over_connection{names_, target_}; // deletes itself when disconnected
}

} // namespace talvora::gui

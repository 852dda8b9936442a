/*
 * The sending side of the hand-over. connect opens a wxWidgets IPC connection on the hand-over
 * topic to the service's socket in the runtime folder. The send methods turn into executes and
 * pokes on that connection. disconnect, which the destructor also runs, closes it, and the server
 * acts only then. Sends made before a successful connect, or after disconnect, do nothing.
 */
#include "talvora/gui/instance/instance_client.hpp"

#include "talvora/gui/instance/hand_over.hpp"
#include "talvora/gui/instance/runtime_folder.hpp"
#include "talvora/gui/path_text.hpp"

#include <wx/ipc.h>
#include <wx/log.h>

namespace talvora::gui {
namespace {

wxString text_of(std::wstring_view text) {
    return wxString{text.data(), text.size()};
}

} // namespace

instance_client::instance_client(std::wstring service) : service_{std::move(service)} {}

instance_client::~instance_client() {
    disconnect();
}

bool instance_client::connect() {
    if (connection_) {
        return true;
    }
    // runtime_folder raises when the folder is not the user's private one, so connect can throw as
    // well as return false.
    auto const socket = runtime_folder() / socket_file_name(service_);
    client_ = std::make_unique<wxClient>();
    // Log output stays off while connecting, because a refused connection is the usual case when
    // no instance runs.
    wxLogNull const quiet;
    connection_.reset(
        client_->MakeConnection(L"localhost", path_text(socket), text_of(hand_over_topic)));
    return connection_ != nullptr;
}

void instance_client::send_command(std::wstring_view command) {
    if (connection_) {
        connection_->Execute(text_of(command));
    }
}

void instance_client::send_merge(std::filesystem::path const& target) {
    // The execute must reach the server before the poke, or the target would be taken as an
    // ordinary file.
    send_command(merge_command);
    send_file(target);
}

void instance_client::send_file(std::filesystem::path const& path) {
    if (connection_) {
        // The path travels as the poke's item name; its data is empty.
        connection_->Poke(path_text(path), L"");
    }
}

void instance_client::disconnect() {
    if (connection_) {
        connection_->Disconnect();
        connection_.reset();
    }
    client_.reset();
}

} // namespace talvora::gui

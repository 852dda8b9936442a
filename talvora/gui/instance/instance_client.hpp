#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <wx/ipc.h>

namespace talvora::gui {

// A later start's side of the hand-over: connects to the running program's service, if
// one listens, and sends it commands and files. Disconnecting (or letting this go) tells the
// running program to act on what it received.
class instance_client {
public:
    explicit instance_client(std::wstring service);
    instance_client(instance_client const&) = delete;
    instance_client& operator=(instance_client const&) = delete;
    ~instance_client();

    // Whether a running program took the connection. A failed attempt says nothing: it only
    // means that no other instance runs.
    bool connect();

    void send_command(std::wstring_view command);
    void send_merge(std::filesystem::path const& target);
    void send_file(std::filesystem::path const& path);

    void disconnect();

private:
    std::wstring service_;
    std::unique_ptr<wxClient> client_;
    std::unique_ptr<wxConnectionBase> connection_;
};

} // namespace talvora::gui

#pragma once

#include "talvora/gui/image_store.hpp"
#include "talvora/gui/instance/hand_over.hpp"
#include "talvora/registry/settings.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>

namespace talvora::gui {
class instance_server;
class tool_panel;
} // namespace talvora::gui

namespace talvora::dormisk {

class file_list;

// The names under which the program serialises its starts and takes later starts' files.
gui::instance_names const& dormisk_instance();

// The commands of the window's tool buttons.
namespace command_id {
inline constexpr int exit = 6020;
inline constexpr int settings = 6022;
inline constexpr int sign = 6023;
} // namespace command_id

// The program's main window: the file list above the tool panel, no menu bar, and the
// service that takes the files of later starts. With `auto_sign` the list is signed once the
// main loop runs; with `auto_close` the window closes, without asking, after signing.
class dormisk : public wxFrame, public gui::hand_over_target {
public:
    dormisk(std::vector<std::filesystem::path> const& files, bool auto_sign, bool auto_close);
    ~dormisk() override;

    file_list& files() const noexcept { return *files_; }
    gui::tool_panel& tools() const noexcept { return *tools_; }

    void add_files(std::vector<std::filesystem::path> const& files) override;
    void merge_to(std::filesystem::path const& target,
                  std::vector<std::filesystem::path> const& sources) override;
    void run_command(std::wstring const& command) override;
    void request_attention() override;

private:
    void build_list_and_tools();
    void start_hand_over_service();
    void on_command(int id, std::function<void()> handler);
    void place_as_saved();
    void on_close(wxCloseEvent& event);
    void settings();
    // Starts the program again with the files not yet signed, then closes this window.
    void start_again();
    void sign();

    registry::dormisk_settings settings_;
    gui::image_store images_;
    file_list* files_ = nullptr;
    gui::tool_panel* tools_ = nullptr;
    std::unique_ptr<gui::instance_server> server_;
    bool auto_close_ = false;
    int signing_runs_ = 0; // a sign command while one runs returns at once
    bool close_after_signing_ = false;
};

} // namespace talvora::dormisk

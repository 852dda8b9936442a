#pragma once

#include "apps/sorvane/items/item_list.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/instance/hand_over.hpp"
#include "talvora/registry/settings.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

namespace talvora::gui {
class instance_server;
class tool_panel;
} // namespace talvora::gui

namespace talvora::sorvane {

// The names under which the program serialises its starts and takes later starts' files.
gui::instance_names const& sorvane_instance();

// The program's main window: the item list above the tool panel, the menu bar, and the
// service that takes the files of later starts (unless AllowMultipleInstances is set). Every
// command runs inside the command guard; closing asks first when DoAppCloseQuery is set.
class sorvane : public wxFrame, public gui::hand_over_target {
public:
    explicit sorvane(std::wstring const& title);
    ~sorvane() override;

    item_list& items() const noexcept { return *items_; }
    gui::tool_panel& tools() const noexcept { return *tools_; }
    // Whether later starts reach this window.
    bool takes_hand_overs() const noexcept { return server_ != nullptr; }

    // What a later start hands over waits while an action runs (the window is disabled
    // then), so that the list never changes under a running action; it is done, in the
    // order received, once the window is enabled again.
    //
    // Merges the evidence of `sources` into the archive of `target` and lists the target.
    void merge_to(std::filesystem::path const& target,
                  std::vector<std::filesystem::path> const& sources) override;
    void add_files(std::vector<std::filesystem::path> const& files) override;
    void run_command(std::wstring const& command) override;
    void request_attention() override;

private:
    void build_menus_and_tools();
    void bind_commands();
    // Binds the menu entry and the button of `id` to `handler`, run inside the command guard.
    void on_command(int id, std::function<void()> handler);
    void place_as_saved();
    void start_hand_over_service();

    void on_close(wxCloseEvent& event);
    void move_to_corner();
    void add_chosen_files();
    void add_chosen_directory();
    void about();
    void settings();
    void when_enabled(std::function<void()> work);
    void run_waiting_work();

    registry::sorvane_settings settings_;
    gui::image_store images_;
    item_list* items_ = nullptr;
    gui::tool_panel* tools_ = nullptr;
    std::unique_ptr<gui::instance_server> server_;
    std::vector<std::function<void()>> waiting_work_;
    wxTimer waiting_timer_;
};

} // namespace talvora::sorvane

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::gui {

// What a running program answers to: the start-up lock and the service through which a
// later start hands its files over, with the commands (execute strings) the service takes.
struct instance_names {
    std::string lock_name;                   // "Talvora_Startup"
    std::wstring service;                    // "Local\Talvora-sorvane"
    std::vector<std::wstring> flag_commands; // commands that ask for work: "verify", "sign"
    bool accepts_merge = false;              // "merge": the next poke names the target
};

// The topic every hand-over talks on; pokes carry file paths as their item names.
inline constexpr std::wstring_view hand_over_topic = L"file_names";
inline constexpr std::wstring_view merge_command = L"merge";

// The program that receives a later start's files: its main frame.
class hand_over_target {
public:
    virtual ~hand_over_target() = default;

    virtual void add_files(std::vector<std::filesystem::path> const& files) = 0;
    virtual void merge_to(std::filesystem::path const& target,
                          std::vector<std::filesystem::path> const& sources) = 0;
    // A flag command received ("verify"), after the files have been taken.
    virtual void run_command(std::wstring const& command) = 0;
    // Draws the user's attention to the window that took the files.
    virtual void request_attention() = 0;
};

// What one connection of a later start brought: executes and pokes in the order received.
class hand_over {
public:
    explicit hand_over(instance_names const& names) : names_{&names} {}

    // False for a command the service does not take.
    bool execute(std::wstring_view command);
    // False for a poke on another topic. After "merge", the poke names the merge target.
    bool poke(std::wstring_view topic, std::filesystem::path item);

    // Hands what was received to `target`: the files (added, or merged into the target named
    // after "merge") and then a request for attention, when files came; then each flag
    // command received, once, in the order of their first arrival.
    void deliver(hand_over_target& target) const;

    std::vector<std::filesystem::path> const& files() const noexcept { return files_; }

private:
    instance_names const* names_;
    std::vector<std::filesystem::path> files_;
    std::optional<std::filesystem::path> merge_target_;
    bool merge_pending_ = false;
    std::vector<std::wstring> commands_;
};

} // namespace talvora::gui

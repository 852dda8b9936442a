#pragma once

#include <filesystem>
#include <string_view>

namespace talvora::gui {

// The folder for the user's start-up locks and hand-over sockets: $XDG_RUNTIME_DIR when it
// names a folder, else /tmp/talvora-UID, made with mode 0700 when missing. Either must be a
// folder of the user that nobody else may enter; anything else fails with "Error creating
// mutex" (the lock that would live there cannot be made safely).
std::filesystem::path runtime_folder();

// The folder of the programs' state that outlives a run: $XDG_STATE_HOME/talvora, by default
// ~/.local/state/talvora. Not created here.
std::filesystem::path state_folder();

// The file name a hand-over service is reached at in the runtime folder: the service's
// name with every character but letters, digits, '-' and '.' replaced by '_', and
// ".socket" added ("Local\Talvora-sorvane" gives "Local_Talvora-sorvane.socket").
std::filesystem::path socket_file_name(std::wstring_view service);

} // namespace talvora::gui

/*
 * Builds an argument vector of the program's own path followed by each file, and starts it through
 * wxExecute without waiting.
 */
#include "talvora/gui/instance/start_again.hpp"

#include "talvora/utils/app_path.hpp"

#include <string>

#include <wx/utils.h>

namespace talvora::gui {

bool start_again_with(std::vector<std::filesystem::path> const& files) {
    std::vector<std::string> arguments{utils::program_file_path().native()};
    for (auto const& path : files) {
        arguments.push_back(path.native());
    }
    std::vector<char*> pointers;
    // The pointers refer into the strings of arguments, which must not change until wxExecute
    // returns; the final null ends the vector.
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return wxExecute(pointers.data(), wxEXEC_ASYNC) != 0;
}

} // namespace talvora::gui

#include "support/command.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <sys/wait.h>

namespace talvora::testing {

command_result run_command(std::string const& command) {
    command_result result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe{::popen((command + " 2>&1").c_str(), "r"), ::pclose};
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> chunk{};
    while (std::size_t const got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
        result.output.append(chunk.data(), got);
    }
    int const status = ::pclose(pipe.release());
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(std::string_view text) {
    std::string quoted = "'";
    for (char const ch : text) {
        if (ch == '\'') {
            quoted += "'\\''";
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

} // namespace talvora::testing

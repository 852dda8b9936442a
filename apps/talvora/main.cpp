// talvora: the command-line tool for hashing, signing, timestamping and verifying documents.

#include "talvora/version.hpp"

#include <cstdio>
#include <cstring>

namespace {

constexpr char const* usage = "Usage: talvora [--help] [--version]\n"
                              "\n"
                              "Options:\n"
                              "  --help     show this help and exit\n"
                              "  --version  show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("talvora %s\n", talvora::version);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::fputs(usage, stderr);
    return 2;
}

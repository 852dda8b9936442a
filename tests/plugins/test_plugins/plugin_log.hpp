#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// What the test plug-ins tell their tests: lines "LABEL EVENT ..." appended to the file that
// TALVORA_TEST_PLUGIN_LOG names.
namespace test_plugin {

void record(char const* label, char const* format, ...) __attribute__((format(printf, 2, 3)));

inline void record(char const* label, char const* format, ...) {
    char const* const log = std::getenv("TALVORA_TEST_PLUGIN_LOG");
    if (log == nullptr) {
        return;
    }
    if (std::FILE* const out = std::fopen(log, "a")) {
        std::fprintf(out, "%s ", label);
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(out, format, arguments);
        va_end(arguments);
        std::fputc('\n', out);
        std::fclose(out);
    }
}

// One per plug-in: records "LABEL loaded" when the library's static objects are made and
// "LABEL unloaded" when they go, so a library that ran no code at all leaves no line.
class load_marker {
public:
    explicit load_marker(char const* label) : label_{label} { record(label_, "loaded"); }
    ~load_marker() { record(label_, "unloaded"); }
    load_marker(load_marker const&) = delete;
    load_marker& operator=(load_marker const&) = delete;

private:
    char const* label_;
};

} // namespace test_plugin

/*
 * Streams verification results to stdout, either as reports for people or as one JSON object
 * written piece by piece. The constructor opens the object and its documents array and flushes
 * that head at once. add pushes out each document as it comes, and finish closes the array with
 * the overall passed flag. count keeps the tallies that finish turns into the exit status.
 */
#include "cli/verification_output.hpp"

#include "cli/report.hpp"

#include <cstdio>
#include <string>

namespace talvora::cli {

verification_output::verification_output(bool as_json, std::string_view format)
    : as_json_{as_json} {
    if (!as_json_) {
        return;
    }
    json_.begin_object();
    json_.key("format");
    json_.string(format);
    json_.key("version");
    json_.number(1);
    json_.key("documents");
    json_.begin_array();
    print_json();
}

void verification_output::count(bool readable, bool passed) noexcept {
    ++documents_;
    unreadable_ = unreadable_ || !readable;
    all_passed_ = all_passed_ && passed;
}

void verification_output::print_json() {
    std::string const text = json_.take_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void verification_output::print_separator() {
    std::printf("\n");
}

int verification_output::finish() {
    if (as_json_) {
        json_.end_array();
        json_.key("passed");
        json_.boolean(all_passed_);
        json_.end_object();
        print_json();
    }
    // A document that could not be read outranks failed checks in the exit status.
    if (unreadable_) {
        return operation_failed;
    }
    return all_passed_ ? success : checks_failed;
}

} // namespace talvora::cli

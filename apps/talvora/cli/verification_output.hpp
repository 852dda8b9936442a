#pragma once

#include "cli/json_writer.hpp"

#include <cstddef>
#include <string_view>

namespace talvora::cli {

// The output of a verification run, printed document by document as each is verified, so
// that nothing of a report is kept and the first appears at once: the reports for people,
// blank lines between them, or one JSON document of `format`, version 1, whose "passed"
// member (every document passed) follows its "documents".
class verification_output {
public:
    verification_output(bool as_json, std::string_view format);

    // Prints one document's report: `print` the one for people, `write` its JSON object.
    // The report has `results` empty when its document could not be read, and passed().
    template <typename Report, typename Print, typename Write>
    void add(Report const& report, Print&& print, Write&& write) {
        count(report.results.has_value(), report.passed());
        if (as_json_) {
            write(json_, report);
            print_json();
            return;
        }
        if (documents_ > 1) {
            print_separator();
        }
        print(report);
    }

    // Ends the output. The exit status: 3 when a document could not be read, else 1 when
    // one failed, else 0.
    int finish();

private:
    void count(bool readable, bool passed) noexcept;
    void print_json();
    static void print_separator();

    bool as_json_;
    json_writer json_;
    std::size_t documents_ = 0;
    bool unreadable_ = false;
    bool all_passed_ = true;
};

} // namespace talvora::cli

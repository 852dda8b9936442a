// A program on either side of the start-up machinery, for the tests:
//   instance_peer serve LOG                      listens as the test service; writes each
//                                                delivery to LOG, one line each, and ends
//                                                when a file named "END" is added
//   instance_peer send [--verify] [--merge T] [--unknown] FILE...
//                                                hands FILE... to the running service
//   instance_peer crash FILE LIMITED MARKER PATH... keeps PATH... for recovery in FILE and
//                                                dies of SIGSEGV; started again with
//                                                --recover, it writes MARKER and ends
#include "instance_peer.hpp"

#include "talvora/gui/instance/crash_recovery.hpp"
#include "talvora/gui/instance/instance_client.hpp"
#include "talvora/gui/instance/instance_server.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace {

using talvora::gui::test_instance;

// Logs each hand-over call as one line, so a test can compare the whole sequence. A lone file
// named END stops the event loop instead of being logged.
class logging_target : public talvora::gui::hand_over_target {
public:
    explicit logging_target(std::string const& log) : log_{log} {}

    void add_files(std::vector<std::filesystem::path> const& files) override {
        // END is never logged. Once it has arrived, ended_ keeps any later attention request out
        // of the log, so the log ends with the last real delivery.
        if (files.size() == 1 && files[0] == "END") {
            ended_ = true;
            wxEventLoopBase::GetActive()->Exit();
            return;
        }
        write("add", files);
    }
    void merge_to(std::filesystem::path const& target,
                  std::vector<std::filesystem::path> const& sources) override {
        // A merge line puts the target right after the word, then write adds each source after a
        // space; the empty word adds nothing.
        log_ << "merge " << target.native();
        write("", sources);
    }
    void run_command(std::wstring const& command) override {
        // Copies each wide character into a char by value, which keeps ASCII command names
        // unchanged.
        log_ << "command " << std::string{command.begin(), command.end()} << std::endl;
    }
    void request_attention() override {
        if (!ended_) {
            log_ << "attention" << std::endl;
        }
    }

private:
    void write(char const* what, std::vector<std::filesystem::path> const& files) {
        log_ << what;
        for (auto const& file : files) {
            log_ << ' ' << file.native();
        }
        log_ << std::endl;
    }

    std::ofstream log_;
    bool ended_ = false;
};

// Listens before printing "ready", so a test that has read that line knows the service is
// reachable. It returns 2 if listening fails.
int serve(std::string const& log) {
    logging_target target{log};
    talvora::gui::instance_server server{test_instance(), target};
    if (!server.listen()) {
        return 2;
    }
    // No wxApp runs here, so a loop is made from the console traits and activated by hand for the
    // server's events.
    std::unique_ptr<wxEventLoopBase> loop{
        wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop()};
    wxEventLoopActivator const active{loop.get()};
    std::cout << "ready" << std::endl;
    loop->Run();
    return 0;
}

// Sends arguments in command-line order, and --merge takes the next argument as its target. A
// trailing --merge falls to the last branch and is sent as a file. Returning 3 means no service
// answered.
int send(std::vector<std::string> const& arguments) {
    talvora::gui::instance_client client{test_instance().service};
    if (!client.connect()) {
        return 3;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--verify") {
            client.send_command(L"verify");
        } else if (arguments[i] == "--unknown") {
            client.send_command(L"format");
        } else if (arguments[i] == "--merge" && i + 1 < arguments.size()) {
            client.send_merge(arguments[++i]);
        } else {
            client.send_file(arguments[i]);
        }
    }
    client.disconnect();
    return 0;
}

// Arguments are FILE, LIMITED, MARKER, then the paths. The restart line repeats this program, its
// mode and its arguments with --recover appended, so the restarted process takes the first branch
// and writes MARKER (arguments[2]).
int crash(char const* program, std::vector<std::string> const& arguments) {
    if (arguments.back() == "--recover") {
        std::ofstream{arguments[2]} << "restarted\n";
        return 0;
    }
    std::vector<std::string> restart{program, "crash"};
    restart.insert(restart.end(), arguments.begin(), arguments.end());
    restart.emplace_back("--recover");
    // Only the word "limited" turns the limit on; the paths kept are those from the fourth
    // argument on.
    talvora::gui::crash_recovery recovery{arguments[0], restart, arguments[1] == "limited"};
    recovery.update({arguments.begin() + 3, arguments.end()});
    std::raise(SIGSEGV);
    return 4;
}

} // namespace

int main(int argc, char** argv) {
    // Every mode needs its own word and at least one argument.
    if (argc < 3) {
        return 1;
    }
    std::string const mode = argv[1];
    std::vector<std::string> const arguments(argv + 2, argv + argc);
    // crash runs before the toolkit is initialised and needs none.
    if (mode == "crash") {
        return crash(argv[0], arguments);
    }
    wxInitializer const toolkit;
    if (!toolkit.IsOk()) {
        return 1;
    }
    // Any mode other than serve is handled as send.
    return mode == "serve" ? serve(arguments[0]) : send(arguments);
}

/*
 * Sets up, for each test, a plug-in folder and a scratch folder inside the fixture's folder_,
 * copies built plug-ins into them, and writes the approval files that sit next to a plug-in. It
 * also reads back the log that the recording plug-ins append to. For the fixture's lifetime the
 * env_guard member points the plug-ins' log variable at log_file_. Approvals sign the file as it
 * is at that moment, so install has to come first. log, result_of and its two wrappers re-read the
 * log file on every call, and clear_log deletes it so that the next line starts a new file.
 */
#include "plugins/test_plugin_folder.hpp"

#include "support/publisher_approval.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/publisher_auth.hpp"

#include <fstream>
#include <sstream>

namespace talvora::testing {

// Both folders exist before any test body runs; create_directories does nothing for a folder that
// is already there.
plugin_folder_test::plugin_folder_test() {
    std::filesystem::create_directories(plugins_);
    std::filesystem::create_directories(scratch_);
}

std::filesystem::path plugin_folder_test::install(char const* built, std::string_view name) const {
    return install(built, name, plugins_);
}

std::filesystem::path plugin_folder_test::install(char const* built, std::string_view name,
                                                  std::filesystem::path const& folder) const {
    auto const target = folder / name;
    // overwrite_existing lets a test install a built plug-in under a name it has already used
    // without copy_file throwing.
    std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

void plugin_folder_test::approve_by_publisher(std::filesystem::path const& file) const {
    // The signature goes into the file that publisher_auth names for this plug-in, written in
    // binary mode. It is made from the plug-in's bytes as read now, so any change to the file
    // afterwards is not covered by it.
    std::ofstream out{pki::publisher_auth::signature_file(file), std::ios::binary};
    out << publisher_signature(scratch_, read_file(file));
}

void plugin_folder_test::approve_by_code_signature(std::filesystem::path const& file) const {
    // A function-local static, so the certificate is made once per test process and every call
    // uses the same signer.
    static issued const code_signer = make_certificate(
        {.common_name = "Plug-in Vendor", .extended_usages = {"1.3.6.1.5.5.7.3.3"}, .key_slot = 6},
        &hierarchy().intermediate);
    write_code_signature(file, code_signer, scratch_);
    // Trusting the root completes the chain from this signer through the hierarchy's intermediate.
    pki::cert_store::open_system(L"ROOT").add(hierarchy().root.cert);
}

std::vector<std::string> plugin_folder_test::log() const {
    std::vector<std::string> lines;
    std::ifstream in{log_file_};
    // A missing log file leaves the stream failed, so the loop never runs and the result is empty.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void plugin_folder_test::clear_log() const {
    std::filesystem::remove(log_file_);
}

std::string plugin_folder_test::result_of(std::string_view label, std::string_view event) const {
    // The trailing space stops a label from matching a longer one: "early initialize " does not
    // match a line starting "earlyX initialize".
    std::string const start = std::string{label} + " " + std::string{event} + " ";
    std::string_view const arrow = " -> ";
    for (auto const& line : log()) {
        // The first matching line wins, and rfind takes the last arrow on it. For example, "early
        // create 0x1 -> 0x2" gives "0x2".
        if (auto const at = line.rfind(arrow); line.starts_with(start) && at != std::string::npos) {
            return line.substr(at + arrow.size());
        }
    }
    // For example "(no create)", which shows in a failed expectation which event never reached the
    // log.
    return "(no " + std::string{event} + ")";
}

std::string plugin_folder_test::context_of(std::string_view label) const {
    return result_of(label, "initialize");
}

std::string plugin_folder_test::handle_of(std::string_view label) const {
    return result_of(label, "create");
}

} // namespace talvora::testing

#pragma once

#include "support/env_guard.hpp"
#include "support/store_fixture.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A folder of plug-ins for one test, with certificate stores of its own, approvals made
// with the openssl tool, and the log the recording test plug-ins write.
namespace talvora::testing {

class plugin_folder_test : public store_fixture {
protected:
    plugin_folder_test();

    // Copies a built plug-in (TEST_PLUGIN_...) into `folder` (default: plugins_) as `name`.
    std::filesystem::path install(char const* built, std::string_view name) const;
    std::filesystem::path install(char const* built, std::string_view name,
                                  std::filesystem::path const& folder) const;

    // Writes the file's publisher signature (".tvasig") made with the development key.
    void approve_by_publisher(std::filesystem::path const& file) const;
    // Writes the file's code signature (".p7s") by a code signer of the test hierarchy, and
    // trusts the hierarchy's root.
    void approve_by_code_signature(std::filesystem::path const& file) const;

    // The lines the recording plug-ins wrote, "LABEL EVENT ...", in order.
    std::vector<std::string> log() const;
    void clear_log() const;
    // The value a line "LABEL initialize -> VALUE" gave.
    std::string context_of(std::string_view label) const;
    // The value the first line "LABEL create ... -> VALUE" gave.
    std::string handle_of(std::string_view label) const;

    std::filesystem::path const plugins_ = folder_ / "plugins";
    std::filesystem::path const scratch_ = folder_ / "scratch";

private:
    std::string result_of(std::string_view label, std::string_view event) const;

    std::filesystem::path const log_file_ = folder_ / "plugins.log";
    env_guard log_variable_{"TALVORA_TEST_PLUGIN_LOG", log_file_.string()};
};

} // namespace talvora::testing

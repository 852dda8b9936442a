#pragma once

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "talvora/pki/passphrase_prompt.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace talvora::testing {

// Certificate stores in a fresh folder, and a passphrase prompt the test scripts: it
// answers `passphrase_answer` (or declines when empty) and counts how often it was asked.
class store_fixture : public ::testing::Test {
protected:
    store_fixture();
    ~store_fixture() override;

    std::filesystem::path store_folder(std::string const& name) const { return folder_ / name; }

    temp_folder folder_;
    env_guard store_dir_;
    // No token of the machine's own joins the stores of a test.
    env_guard no_token_modules_{"TALVORA_PKCS11_MODULES", ""};
    std::optional<std::string> passphrase_answer;
    int prompts = 0;

private:
    pki::passphrase_prompt previous_;
};

} // namespace talvora::testing

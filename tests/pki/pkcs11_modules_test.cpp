// Which of the PKCS#11 modules p11-kit is configured with this machine's programs start.
// Runs in a process of its own, as CTest runs each test: a process loads its modules once.

#include "support/env_guard.hpp"
#include "talvora/pki/tokens/pkcs11_modules.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <p11-kit/p11-kit.h>
#include <string>
#include <vector>

#include <gmock/gmock.h>

namespace talvora::pki::tokens {
namespace {

using ::testing::Contains;
using ::testing::Not;

std::vector<std::string> names_of(std::vector<CK_FUNCTION_LIST*> const& modules) {
    std::vector<std::string> names;
    for (CK_FUNCTION_LIST* const module : modules) {
        std::unique_ptr<char, decltype(&std::free)> const name{p11_kit_module_get_name(module),
                                                               &std::free};
        names.emplace_back(name ? name.get() : "");
    }
    return names;
}

// p11-kit's own module of the system's trust anchors is configured as trust policy: it holds
// no keys, and starting it reads every certificate authority of the system. It is left out;
// the software token that scripts/install-deps registers is not.
TEST(pkcs11_modules, the_configured_modules_leave_out_those_serving_as_trust_policy) {
    if (!std::filesystem::exists("/usr/share/p11-kit/modules/p11-kit-trust.module") ||
        !std::filesystem::exists("/usr/share/p11-kit/modules/softhsm2.module")) {
        GTEST_SKIP() << "p11-kit's trust module or the software token is not registered here";
    }
    testing::env_guard const configured{"TALVORA_PKCS11_MODULES", std::nullopt};

    auto const loaded = loaded_modules();
    for (CK_FUNCTION_LIST* const module : loaded->modules()) {
        EXPECT_EQ(p11_kit_module_get_flags(module) & P11_KIT_MODULE_TRUSTED, 0);
    }
    auto const names = names_of(loaded->modules());
    EXPECT_THAT(names, Not(Contains("p11-kit-trust")));
    EXPECT_THAT(names, Contains("softhsm2"));
}

} // namespace
} // namespace talvora::pki::tokens

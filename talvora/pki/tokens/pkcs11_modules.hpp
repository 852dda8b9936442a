#pragma once

#include <memory>
#include <p11-kit/pkcs11.h>
#include <vector>

namespace talvora::pki::tokens {

// The PKCS#11 modules of this process, loaded and initialised once: the modules p11-kit is
// configured with (a smart-card framework, any module the user registered) other than
// those that serve as trust policy, or, when the environment variable
// TALVORA_PKCS11_MODULES names module files (separated by ':'), exactly those and nothing
// else. Modules that cannot be loaded are left out. Once loaded, the modules stay for the
// life of the process and are not finalised at its exit.
class module_set {
public:
    module_set();
    module_set(module_set const&) = delete;
    module_set& operator=(module_set const&) = delete;
    ~module_set();

    std::vector<CK_FUNCTION_LIST*> const& modules() const noexcept { return modules_; }

private:
    void load_named(char const* paths);

    CK_FUNCTION_LIST** configured_ = nullptr;
    std::vector<CK_FUNCTION_LIST*> named_;
    std::vector<CK_FUNCTION_LIST*> modules_;
};

using module_set_holder = std::shared_ptr<module_set const>;

// The modules, loaded on first use.
module_set_holder loaded_modules();

} // namespace talvora::pki::tokens

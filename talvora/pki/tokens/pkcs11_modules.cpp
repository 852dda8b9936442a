#include "talvora/pki/tokens/pkcs11_modules.hpp"

#include <cstdlib>
#include <mutex>
#include <p11-kit/p11-kit.h>
#include <string>
#include <string_view>

namespace talvora::pki::tokens {
namespace {

void release_module(void* module) {
    p11_kit_module_release(static_cast<CK_FUNCTION_LIST*>(module));
}

// Leaves out, and releases, the modules configured as trust policy (the system's trust
// anchors): they hold no keys, and the system's own one reads every certificate authority
// of the system as it starts, which took most of a signing command's start.
void leave_out_trust_policy(CK_FUNCTION_LIST** modules) {
    CK_FUNCTION_LIST** kept = modules;
    for (CK_FUNCTION_LIST** module = modules; *module != nullptr; ++module) {
        if ((p11_kit_module_get_flags(*module) & P11_KIT_MODULE_TRUSTED) != 0) {
            p11_kit_module_release(*module);
        } else {
            *kept++ = *module;
        }
    }
    *kept = nullptr;
}

} // namespace

module_set::module_set() {
    if (char const* const named = std::getenv("TALVORA_PKCS11_MODULES")) {
        load_named(named);
        return;
    }
    configured_ = p11_kit_modules_load(nullptr, 0);
    if (configured_ != nullptr) {
        leave_out_trust_policy(configured_);
        // Modules that fail to start are released and taken off the list.
        p11_kit_modules_initialize(configured_, release_module);
    }
    for (CK_FUNCTION_LIST** module = configured_; module != nullptr && *module != nullptr;
         ++module) {
        modules_.push_back(*module);
    }
}

void module_set::load_named(char const* paths) {
    std::string_view rest{paths};
    while (!rest.empty()) {
        auto const end = rest.find(':');
        std::string const path{rest.substr(0, end)};
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (path.empty()) {
            continue;
        }
        CK_FUNCTION_LIST* const module = p11_kit_module_load(path.c_str(), 0);
        if (module == nullptr) {
            continue;
        }
        if (p11_kit_module_initialize(module) != CKR_OK) {
            p11_kit_module_release(module);
            continue;
        }
        named_.push_back(module);
        modules_.push_back(module);
    }
}

module_set::~module_set() {
    if (configured_ != nullptr) {
        p11_kit_modules_finalize_and_release(configured_);
    }
    for (CK_FUNCTION_LIST* const module : named_) {
        p11_kit_module_finalize(module);
        p11_kit_module_release(module);
    }
}

module_set_holder loaded_modules() {
    static std::mutex mutex;
    // Never destroyed: at exit a module's own static objects may be gone before ours, and
    // finalising it then calls into freed state.
    static auto* const modules = new module_set_holder;
    std::scoped_lock lock{mutex};
    if (!*modules) {
        *modules = std::make_shared<module_set const>();
    }
    return *modules;
}

} // namespace talvora::pki::tokens

#include "talvora/error/guard.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace talvora {
namespace {

struct library_closer {
    void operator()(void* library) const noexcept { dlclose(library); }
};

// A plug-in that links the core must use the host's copy of it: an error it raises reaches
// the presenter this process installed, not a default of a second copy.
TEST(core_library, a_plugin_linking_the_core_shares_the_hosts_process_hooks) {
    std::unique_ptr<void, library_closer> const plugin{
        dlopen(TALVORA_CORE_PROBE_PLUGIN, RTLD_NOW | RTLD_LOCAL)};
    ASSERT_NE(plugin, nullptr) << dlerror();
    using raise_function = bool (*)();
    auto const raise =
        reinterpret_cast<raise_function>(dlsym(plugin.get(), "talvora_probe_raise_through_guard"));
    ASSERT_NE(raise, nullptr) << dlerror();

    std::wstring shown;
    auto const previous = set_error_presenter(
        [&shown](std::wstring const& title, std::wstring const&, message_icon) { shown = title; });
    bool const succeeded = raise();
    set_error_presenter(previous);

    EXPECT_FALSE(succeeded);
    EXPECT_EQ(shown, L"raised in the plug-in");
}

} // namespace
} // namespace talvora

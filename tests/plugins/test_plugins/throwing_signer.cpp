// A signer plug-in for the host's tests that fails to sign, through the plug-in boundary's
// convention: the name of the file chooses what it raises.

#include "plugins/test_plugins/plugin_log.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/plugins/plugin_boundary.hpp"
#include "talvora/plugins/plugin_interface.hpp"

#include <new>
#include <stdexcept>
#include <string>

namespace {

// This plug-in's label is the fixed "throwing"; it records only loading and unloading.
test_plugin::load_marker const marker{"throwing"};
int context_object;
int signer_object;

// Checks the path's ending in this order and throws the matching exception. A path that matches
// none throws a plain int. Every branch ends in a throw, which is what [[noreturn]] promises.
[[noreturn]] void raise_for(std::wstring const& path) {
    if (path.ends_with(L"winapi.txt")) {
        throw talvora::winapi_error{L"Plug-in message", L"Plug-in details", 0x8009000D};
    }
    if (path.ends_with(L"http.txt")) {
        throw talvora::http_error{L"Plug-in HTTP message", L"Plug-in body", 404};
    }
    if (path.ends_with(L"detailed.txt")) {
        throw talvora::detailed_runtime_error{L"Plug-in detailed", L"Plug-in more"};
    }
    if (path.ends_with(L"runtime.txt")) {
        throw talvora::runtime_error{L"Plug-in runtime"};
    }
    if (path.ends_with(L"memory.txt")) {
        throw std::bad_alloc{};
    }
    if (path.ends_with(L"standard.txt")) {
        throw std::logic_error{"plug-in logic error"};
    }
    throw 42;
}

} // namespace

extern "C" {

wchar_t const* talvora_get_plugin_id() {
    return L"throwing";
}

wchar_t const* talvora_get_plugin_name() {
    return L"Throwing signer";
}

talvora_plugin_context talvora_initialize_plugin() {
    return &context_object;
}

void talvora_cleanup_plugin(talvora_plugin_context) {}

talvora_file_signer_handle talvora_create_file_signer(talvora_plugin_context) {
    return &signer_object;
}

void talvora_destroy_file_signer(talvora_plugin_context, talvora_file_signer_handle) {}

// Accepts every path, so the plug-in itself never refuses before sign_file.
unsigned char talvora_signer_can_sign_file(wchar_t const*) {
    return 1;
}

void talvora_signer_sign_file(talvora_file_signer_handle, wchar_t const* path) {
    // The exception leaves raise_for inside guarded_export, the plug-in boundary's wrapper. The
    // path is captured by reference and used only during this call.
    talvora::plugins::guarded_export([&] { raise_for(path); });
}
}

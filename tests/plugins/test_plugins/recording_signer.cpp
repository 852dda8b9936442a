// A signer plug-in for the host's tests. It appends a line for everything that happens to it
// to the file named by TALVORA_TEST_PLUGIN_LOG, starting with its label: being loaded and
// unloaded (static constructor and destructor, so a plug-in that ran no code at all leaves
// no line), each call of an export with the values it received and returned. Built in
// variants: RECORDING_LABEL names it; RECORDING_ACCEPTS 0 makes it refuse every file;
// RECORDING_WITHOUT_CLEANUP leaves talvora_cleanup_plugin out, RECORDING_WITHOUT_SIGN
// talvora_signer_sign_file (an export of its kind); RECORDING_LINGERS gives it
// a unique symbol, so the system cannot unload it.

#include "plugins/test_plugins/plugin_log.hpp"
#include "talvora/plugins/plugin_interface.hpp"

namespace {

template <typename... Values>
void record(char const* format, Values... values) {
    test_plugin::record(RECORDING_LABEL, format, values...);
}

test_plugin::load_marker const marker{RECORDING_LABEL};

int context_object;
int signer_object;

} // namespace

#ifdef RECORDING_LINGERS
// A function-local static of an inline function with external linkage: a unique symbol.
inline int& times_initialised() {
    static int count = 0;
    return count;
}
#endif

extern "C" {

wchar_t const* talvora_get_plugin_id() {
    return L"" RECORDING_LABEL;
}

wchar_t const* talvora_get_plugin_name() {
    return L"Recording signer " RECORDING_LABEL;
}

talvora_plugin_context talvora_initialize_plugin() {
#ifdef RECORDING_LINGERS
    ++times_initialised();
#endif
    record("initialize -> %p", static_cast<void*>(&context_object));
    return &context_object;
}

#ifndef RECORDING_WITHOUT_CLEANUP
void talvora_cleanup_plugin(talvora_plugin_context context) {
    record("cleanup %p", context);
}
#endif

talvora_file_signer_handle talvora_create_file_signer(talvora_plugin_context context) {
    record("create %p -> %p", context, static_cast<void*>(&signer_object));
    return &signer_object;
}

void talvora_destroy_file_signer(talvora_plugin_context context,
                                 talvora_file_signer_handle handle) {
    record("destroy %p %p", context, handle);
}

unsigned char talvora_signer_can_sign_file(wchar_t const* path) {
    record("can_sign %ls", path);
    return RECORDING_ACCEPTS;
}

#ifndef RECORDING_WITHOUT_SIGN
void talvora_signer_sign_file(talvora_file_signer_handle handle, wchar_t const* path) {
    record("sign %p %ls", handle, path);
}
#endif
}

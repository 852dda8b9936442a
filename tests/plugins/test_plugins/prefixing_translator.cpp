// A translator plug-in for the host's tests: it translates every text by putting its label
// in front ("early: Hash files"), offers one language named after itself, and appends a line
// for everything that happens to it to the file named by TALVORA_TEST_PLUGIN_LOG (see
// plugin_log.hpp). Built in variants: TRANSLATOR_LABEL names it, TRANSLATOR_RELIABILITY gives
// its place among the translators.

#include "plugins/test_plugins/plugin_log.hpp"
#include "talvora/plugins/plugin_interface.hpp"

#include <string>

namespace {

template <typename... Values>
void record(char const* format, Values... values) {
    test_plugin::record(TRANSLATOR_LABEL, format, values...);
}

test_plugin::load_marker const marker{TRANSLATOR_LABEL};

int context_object;
int translator_object;

} // namespace

extern "C" {

wchar_t const* talvora_get_plugin_id() {
    return L"" TRANSLATOR_LABEL;
}

wchar_t const* talvora_get_plugin_name() {
    return L"Prefixing translator " TRANSLATOR_LABEL;
}

talvora_plugin_context talvora_initialize_plugin() {
    record("initialize -> %p", static_cast<void*>(&context_object));
    return &context_object;
}

void talvora_cleanup_plugin(talvora_plugin_context context) {
    record("cleanup %p", context);
}

talvora_translator_handle talvora_create_translator(talvora_plugin_context context) {
    record("create %p -> %p", context, static_cast<void*>(&translator_object));
    return &translator_object;
}

void talvora_destroy_translator(talvora_plugin_context context, talvora_translator_handle handle) {
    record("destroy %p %p", context, handle);
}

int talvora_translator_reliability(talvora_translator_handle) {
    return TRANSLATOR_RELIABILITY;
}

unsigned char talvora_translator_translate(talvora_translator_handle handle,
                                           std::wstring const* source, std::wstring* result,
                                           std::wstring const* source_language,
                                           std::wstring const* target_language) {
    record("translate %p %ls %ls %ls", handle, source_language->c_str(), target_language->c_str(),
           source->c_str());
    *result = L"" TRANSLATOR_LABEL ": " + *source;
    return 1;
}

unsigned char talvora_translator_enumerate(talvora_translator_handle,
                                           void (*callback)(void*, std::wstring const*,
                                                            std::wstring const*),
                                           void* callback_data) {
    std::wstring const code{L"x-" TRANSLATOR_LABEL};
    std::wstring const name{L"Language of " TRANSLATOR_LABEL};
    callback(callback_data, &code, &name);
    return 1;
}
}

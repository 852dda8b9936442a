/*
 * Binds a translator plug-in's five routines and makes its translator once. It hands the
 * translator's handle, with the raw translate and enumerate addresses, to the translation
 * registry. create_translator must run before handle, reliability or entry.
 */
#include "talvora/plugins/translator_plugin.hpp"

#include <cassert>

namespace talvora::plugins {

translator_plugin translator_plugin::bind(plugin_holder common) {
    auto const& library = common.library();
    auto create =
        get_routine<decltype(talvora_create_translator)>(library, "talvora_create_translator");
    auto destroy =
        get_routine<decltype(talvora_destroy_translator)>(library, "talvora_destroy_translator");
    auto reliability = get_routine<decltype(talvora_translator_reliability)>(
        library, "talvora_translator_reliability");
    auto translate = get_routine<decltype(talvora_translator_translate)>(
        library, "talvora_translator_translate");
    auto enumerate = get_routine<decltype(talvora_translator_enumerate)>(
        library, "talvora_translator_enumerate");
    return {std::move(common),      std::move(create),    std::move(destroy),
            std::move(reliability), std::move(translate), std::move(enumerate)};
}

std::vector<translator_plugin>
translator_plugin::load_all(std::vector<std::filesystem::path> const& folders) {
    return load_plugins<translator_plugin>(translator_extension, &translator_plugin::bind, folders);
}

void translator_plugin::create_translator() {
    // Repeated calls keep the first translator.
    if (!translator_) {
        translator_ = std::make_unique<translator_factory_plugin_and_translator const>(
            create_, destroy_, common_.context());
    }
}

talvora_translator_handle translator_plugin::handle() const {
    assert(translator_ && "create_translator comes first");
    return translator_->handle();
}

int translator_plugin::reliability() const {
    // The plug-in ranks its own translator, so the answer is asked of the handle.
    return reliability_(handle());
}

translation::translator_entry translator_plugin::entry() const {
    // The entry carries the routines' bare addresses and the handle, which stay usable only while
    // this plug-in and its translator live.
    return {translate_.address(), enumerate_.address(), handle()};
}

} // namespace talvora::plugins

#pragma once

#include <filesystem>

namespace talvora::plugins {

// Whether `file` is a plug-in library, decided without loading it (no code of the file
// runs): an ELF shared object for this machine whose dynamic symbol table defines, as
// visible functions, the four exports every plug-in has (talvora_get_plugin_id,
// talvora_get_plugin_name, talvora_initialize_plugin, talvora_cleanup_plugin). A file that
// cannot be read, or is anything else, is not one. Never raises, except for running out of
// memory.
bool is_plugin_file(std::filesystem::path const& file);

} // namespace talvora::plugins

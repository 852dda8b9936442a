#pragma once

#include <string>

namespace talvora::translation {

// A translator as the registry holds it: two plain functions and the translator's own data,
// the shape in which a translator plug-in exports its routines. Text arguments are the
// caller's string objects; the functions never keep them.

// Writes the translation of `source` (written in `source_language`, always "en_US") into
// `result` and answers nonzero, or answers 0 when it has none.
using translate_function = unsigned char (*)(void* translator, std::wstring const* source,
                                             std::wstring* result,
                                             std::wstring const* source_language,
                                             std::wstring const* target_language);

// Called once for each language a translator offers: its code ("sk_SK", "sk") and its name,
// which may be empty.
using language_callback = void (*)(void* callback_data, std::wstring const* code,
                                   std::wstring const* name);
using enumerate_function = unsigned char (*)(void* translator, language_callback callback,
                                             void* callback_data);

struct translator_entry {
    translate_function translate;
    enumerate_function enumerate;
    void* data;
};

} // namespace talvora::translation

#pragma once

// The functions a plug-in library exports, under exactly these names, with C linkage. The
// host looks them up by name and calls them; a plug-in defines them. Declaring them here
// lets the compiler check a plug-in's definitions against what the host calls.
//
// Ownership across the boundary: strings a plug-in returns are its own and stay valid while
// it is loaded; paths the host passes are the host's, valid during the call only. Wide
// strings are zero-terminated wchar_t (UTF-32 here); a translator's texts are the host's
// std::wstring objects, which a plug-in built with the same standard library shares. No
// exception may leave an export: wrap each body in talvora::plugins::guarded_export
// (plugin_boundary.hpp).

#include <string>

extern "C" {

// A value the plug-in chooses in talvora_initialize_plugin; the host only keeps it and
// passes it back.
using talvora_plugin_context = void*;
// A file signer made by a signer plug-in and owned by it.
using talvora_file_signer_handle = void*;
// A translator made by a translator plug-in and owned by it.
using talvora_translator_handle = void*;

// Every plug-in.

// The plug-in's identifier: a GUID in text form without braces.
wchar_t const* talvora_get_plugin_id();
// A name for people.
wchar_t const* talvora_get_plugin_name();
// Called once, right after the plug-in was bound.
talvora_plugin_context talvora_initialize_plugin();
// Called once, when the host lets the plug-in go; no call follows.
void talvora_cleanup_plugin(talvora_plugin_context context);

// Signer plug-ins (".tvaplgsig").

// Prepares signing (may ask the user for a certificate or a PIN); at most once per batch.
talvora_file_signer_handle talvora_create_file_signer(talvora_plugin_context context);
// Releases what talvora_create_file_signer made; a null handle is ignored.
void talvora_destroy_file_signer(talvora_plugin_context context, talvora_file_signer_handle handle);
// Nonzero when this plug-in signs the file. Must not fail: an error means no.
unsigned char talvora_signer_can_sign_file(wchar_t const* path);
// Signs the file, writing whatever the plug-in produces.
void talvora_signer_sign_file(talvora_file_signer_handle handle, wchar_t const* path);

// Translator plug-ins (".tvaplgloc").

// Makes the translator; called once, at start-up.
talvora_translator_handle talvora_create_translator(talvora_plugin_context context);
// Releases what talvora_create_translator made.
void talvora_destroy_translator(talvora_plugin_context context, talvora_translator_handle handle);
// The translator's place among the translators: lower is asked first; the catalogue files
// have 1.
int talvora_translator_reliability(talvora_translator_handle handle);
// Writes the translation of `source` (in `source_language`, always "en_US") into
// `target_language` into `result` and answers nonzero, or answers 0 when it has none.
unsigned char talvora_translator_translate(talvora_translator_handle handle,
                                           std::wstring const* source, std::wstring* result,
                                           std::wstring const* source_language,
                                           std::wstring const* target_language);
// Calls `callback(callback_data, code, name)` once for each language the translator offers
// ("sk_SK" or "sk"; the name may be empty).
unsigned char talvora_translator_enumerate(talvora_translator_handle handle,
                                           void (*callback)(void* callback_data,
                                                            std::wstring const* code,
                                                            std::wstring const* name),
                                           void* callback_data);
}

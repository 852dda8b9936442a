#pragma once

#include "talvora/registry/settings_store.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace talvora::translation {

// The language a process translates into, fixed when its translator registry is made: the
// product's LangCode setting; when that cannot be read, the language of the user's locale;
// when there is none, Slovak ("sk_SK").
std::wstring target_language(std::shared_ptr<registry::settings_store> const& store);

// A code as the system writes it ("sk-SK") in the form catalogue files are named after
// ("sk_SK"); any other code stays as it is.
std::wstring normalised_language_code(std::wstring_view code);

} // namespace talvora::translation

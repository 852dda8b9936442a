/*
 * Adapts catalogue files to the translator registry's callback interface. catalogue_store reads a
 * language's catalogue from the search folders on its first lookup and caches it, even when empty;
 * the two callbacks receive the store as an opaque pointer and forward lookups and language
 * enumeration to it.
 */
#include "talvora/translation/catalogue_translator.hpp"

#include "talvora/text/utf.hpp"
#include "talvora/translation/target_language.hpp"

#include <system_error>

namespace talvora::translation {
namespace {

constexpr std::string_view catalogue_extension = ".tvaloc";

// A language code names a file directly in a search folder, never a path elsewhere.
bool names_a_file(std::wstring_view code) {
    // The length 2 makes the embedded null part of the search: a code with '/' or '\0', such as
    // "../de", is never used as a file name.
    return code.find_first_of(L"/\0", 0, 2) == std::wstring_view::npos;
}

unsigned char translate_with_catalogues(void* store, std::wstring const* source,
                                        std::wstring* result, std::wstring const* source_language,
                                        std::wstring const* target_language) {
    // Only English source texts have catalogues; any other source language, or no store, answers
    // 0, not translated.
    if (store == nullptr || *source_language != L"en_US") {
        return 0;
    }
    auto const* const found = static_cast<catalogue_store*>(store)->find(
        normalised_language_code(*target_language), *source);
    if (found == nullptr) {
        return 0;
    }
    *result = *found;
    return 1;
}

unsigned char enumerate_catalogues(void* store, language_callback callback, void* callback_data) {
    // Languages are reported without a name: every callback gets the same empty string.
    std::wstring const no_name;
    static_cast<catalogue_store const*>(store)->enumerate(
        [&](std::wstring const& code) { callback(callback_data, &code, &no_name); });
    return 1;
}

} // namespace

catalogue_store::catalogue_store(std::vector<std::filesystem::path> folders)
    : folders_{std::move(folders)} {}

std::wstring const* catalogue_store::find(std::wstring_view language, std::wstring_view english) {
    auto const& translations = this->language(language);
    auto const found = translations.find(english);
    return found == translations.end() ? nullptr : &found->second;
}

catalogue const& catalogue_store::language(std::wstring_view code) {
    if (auto const known = languages_.find(code); known != languages_.end()) {
        return known->second;
    }
    // A code that cannot name a file, or that no folder has, still gets an empty catalogue that is
    // cached, so later lookups do not read the disk again. A later folder's pair replaces an
    // earlier one for the same English text.
    catalogue translations;
    if (names_a_file(code)) {
        std::string const file_name =
            text::wide_to_utf8_lenient(code) + std::string{catalogue_extension};
        for (auto const& folder : folders_) {
            if (auto const bytes = read_catalogue_file(folder / file_name)) {
                add_catalogue_pairs(*bytes, translations);
            }
        }
    }
    return languages_.emplace(code, std::move(translations)).first->second;
}

void catalogue_store::enumerate(
    std::function<void(std::wstring const& code)> const& receive) const {
    receive(L"en_US");
    for (auto const& folder : folders_) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator found{
            folder, std::filesystem::directory_options::skip_permission_denied, error};
        // A folder that cannot be opened, or an iteration error, ends that folder's walk without
        // raising; the next folder is still searched.
        for (; !error && found != std::filesystem::recursive_directory_iterator{};
             found.increment(error)) {
            std::error_code not_a_file;
            if (found->path().extension() == catalogue_extension &&
                found->is_regular_file(not_a_file)) {
                // The stem is the code, e.g. de_DE.tvaloc gives de_DE; a code found in two places
                // is reported twice.
                receive(text::utf8_to_wide_lenient(found->path().stem().native()));
            }
        }
    }
}

translator_entry catalogue_translator(catalogue_store& store) {
    return {&translate_with_catalogues, &enumerate_catalogues, &store};
}

} // namespace talvora::translation

#pragma once

#include "talvora/translation/catalogue_file.hpp"
#include "talvora/translation/translator.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::translation {

// The built-in translator: the catalogue files (LANGUAGE.tvaloc) found directly in the
// search folders.
inline constexpr std::wstring_view catalogue_translator_id =
    L"BA670843-191D-4804-AD15-A0F0B255A191";
inline constexpr int catalogue_translator_reliability = 1;

// The catalogues of the languages asked for so far, each read from the folders on its first
// use and kept for the life of the store. Not locked: the registry asks one translator at a
// time.
class catalogue_store {
public:
    explicit catalogue_store(std::vector<std::filesystem::path> folders);

    // The translation of `english` into `language`; nothing when no catalogue has one.
    std::wstring const* find(std::wstring_view language, std::wstring_view english);

    // "en_US" (the language the code is written in), then the language of every catalogue
    // file in the folders and their subfolders, in the order the folders list them.
    void enumerate(std::function<void(std::wstring const& code)> const& receive) const;

private:
    catalogue const& language(std::wstring_view code);

    std::vector<std::filesystem::path> folders_;
    std::map<std::wstring, catalogue, std::less<>> languages_;
};

// The store as a translator entry of the registry; the store must outlive its registration.
translator_entry catalogue_translator(catalogue_store& store);

} // namespace talvora::translation

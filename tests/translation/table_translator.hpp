/*
 * Test double for the registry's translator interface. entry() packs the two static callbacks with
 * this as their data pointer, and the registry calls them through it. translate answers from the
 * map and notes each target language it is given. enumerate hands each listed language to the
 * registry's callback, with name as the language's name. Both add journal lines when a journal is
 * given.
 */
#pragma once

#include "talvora/translation/translator.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talvora::testing {

// A translator for tests: answers from its own table, offers its own languages, and notes
// what it was asked, by name, in a journal several translators may share.
struct table_translator {
    explicit table_translator(std::wstring name_,
                              std::map<std::wstring, std::wstring> translations_ = {},
                              std::vector<std::wstring> languages_ = {},
                              std::vector<std::wstring>* journal_ = nullptr)
        : name{std::move(name_)}, translations{std::move(translations_)},
          languages{std::move(languages_)}, journal{journal_} {}

    std::wstring name;
    std::map<std::wstring, std::wstring> translations;
    std::vector<std::wstring> languages;
    // Not owned; several translators may write into one journal, which must outlive them.
    std::vector<std::wstring>* journal = nullptr;
    std::vector<std::wstring> targets; // the target language of each question

    // The entry holds this, so the object must stay in place and alive while it is registered.
    translation::translator_entry entry() { return {&translate, &enumerate, this}; }

private:
    static unsigned char translate(void* data, std::wstring const* source, std::wstring* result,
                                   std::wstring const*, std::wstring const* target) {
        auto& self = *static_cast<table_translator*>(data);
        // Recorded before the lookup, so misses count as questions too.
        self.targets.push_back(*target);
        if (self.journal != nullptr) {
            self.journal->push_back(self.name + L": " + *source);
        }
        auto const found = self.translations.find(*source);
        if (found == self.translations.end()) {
            // A miss leaves result untouched and returns 0.
            return 0;
        }
        *result = found->second;
        return 1;
    }

    static unsigned char enumerate(void* data, translation::language_callback callback,
                                   void* callback_data) {
        auto& self = *static_cast<table_translator*>(data);
        if (self.journal != nullptr) {
            self.journal->push_back(self.name + L": languages");
        }
        for (auto const& language : self.languages) {
            callback(callback_data, &language, &self.name);
        }
        return 1;
    }
};

} // namespace talvora::testing

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::registry {

// The path of a key below the root of the store, e.g. {"Software", "halvenor", "Talvora"}.
using key_path = std::vector<std::wstring>;

enum class value_type { dword, string, expandable_string };

struct stored_value {
    value_type type = value_type::string;
    std::uint32_t number = 0; // dword
    std::wstring text;        // string, expandable_string (unexpanded)

    friend bool operator==(stored_value const&, stored_value const&) = default;
};

enum class read_status { found, missing, invalid };

struct value_lookup {
    read_status status = read_status::missing;
    stored_value value; // meaningful when found
};

// The text of the settings file as a tree of keys and typed values:
//
//   [Software\halvenor\Talvora\Sorvane]
//   TsaUrl = expandable:"%TSA_HOST%/tsr"
//   DoAppCloseQuery = dword:0
//   DoSignMetaData = string:"always"
//
// Key and value names compare without regard to case. Lines that are not values
// (comments, blank lines, lines damaged by hand) are kept exactly as they are when the
// document is written back; a value line whose data cannot be read reads as invalid.
class settings_document {
public:
    static settings_document parse(std::string_view text);
    std::string serialize() const;

    value_lookup find(key_path const& key, std::wstring_view name) const;
    void set(key_path const& key, std::wstring_view name, stored_value const& value);
    // Returns false when there was no such value.
    bool erase(key_path const& key, std::wstring_view name);

private:
    struct line {
        std::string text;     // exactly as in the file (or as formatted)
        std::wstring name;    // empty unless a value line
        value_lookup content; // found or invalid for value lines
    };
    struct section {
        key_path key;
        std::vector<line> lines; // the header line first
    };

    template <typename Document>
    static auto* find_line(Document& document, key_path const& key, std::wstring_view name);
    section& section_for(key_path const& key);

    std::vector<line> preamble_;
    std::vector<section> sections_;
};

} // namespace talvora::registry

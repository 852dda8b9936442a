#pragma once

#include "talvora/registry/settings_store.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace talvora::registry {

// A key of a settings store: its path from the store's root.
class key {
public:
    key(std::shared_ptr<settings_store> store, key_path path)
        : store_{std::move(store)}, path_{std::move(path)} {}

    key sub_key(std::wstring name) const;
    settings_store& store() const noexcept { return *store_; }
    key_path const& path() const noexcept { return path_; }

private:
    std::shared_ptr<settings_store> store_;
    key_path path_;
};

// A named value of a key: the unit through which each setting is read and written.
struct value {
    key parent;
    std::wstring name;
};

// "found" sets `out`; a value of another type or with unreadable data is "invalid".
read_status read_dword(value const& v, std::uint32_t& out);
// Accepts strings and expandable strings, whose %VARIABLE% references come back expanded.
read_status read_string(value const& v, std::wstring& out);

// With `raise_on_failure` a failed write raises "Error setting registry value"; without,
// the value simply keeps what it had.
void write_dword(value const& v, std::uint32_t number, bool raise_on_failure);
void write_string(value const& v, std::wstring const& text, bool raise_on_failure);

// Deletes the value; fails with "Error erasing registry value".
void erase(value const& v);

} // namespace talvora::registry

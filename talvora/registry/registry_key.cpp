/*
 * Reads and writes settings through a value, which is a key and a name. Each call passes the key's
 * path and the value's name straight to the key's settings_store. The read helpers only accept a
 * value whose stored type matches the request. The write helpers can swallow a store failure when
 * the caller asks them to.
 */
#include "talvora/registry/registry_key.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/utils/environment.hpp"

namespace talvora::registry {
namespace {

// Only winapi_error is caught, so any other exception from the store always propagates.
void write_value(value const& v, stored_value const& data, bool raise_on_failure) {
    try {
        v.parent.store().write(v.parent.path(), v.name, data);
    } catch (winapi_error const&) {
        if (raise_on_failure) {
            // Rethrows the store's own error unchanged.
            throw;
        }
    }
}

} // namespace

// Copies the path, so the parent key is unchanged and the child shares the same store.
key key::sub_key(std::wstring name) const {
    key_path path = path_;
    path.push_back(std::move(name));
    return {store_, std::move(path)};
}

read_status read_dword(value const& v, std::uint32_t& out) {
    auto const lookup = v.parent.store().read(v.parent.path(), v.name);
    if (lookup.status != read_status::found) {
        return lookup.status;
    }
    // A stored string is not converted to a number; it reads as invalid.
    if (lookup.value.type != value_type::dword) {
        return read_status::invalid;
    }
    out = lookup.value.number;
    return read_status::found;
}

read_status read_string(value const& v, std::wstring& out) {
    auto const lookup = v.parent.store().read(v.parent.path(), v.name);
    if (lookup.status != read_status::found) {
        return lookup.status;
    }
    switch (lookup.value.type) {
    case value_type::dword:
        return read_status::invalid;
    case value_type::string:
        out = lookup.value.text;
        break;
    case value_type::expandable_string:
        // Expandable strings are expanded on every read, and the unexpanded text is never
        // returned.
        out = utils::expand_environment_strings(lookup.value.text);
        break;
    }
    return read_status::found;
}

void write_dword(value const& v, std::uint32_t number, bool raise_on_failure) {
    write_value(v, {value_type::dword, number, {}}, raise_on_failure);
}

void write_string(value const& v, std::wstring const& text, bool raise_on_failure) {
    write_value(v, {value_type::string, 0, text}, raise_on_failure);
}

void erase(value const& v) {
    v.parent.store().erase(v.parent.path(), v.name);
}

} // namespace talvora::registry

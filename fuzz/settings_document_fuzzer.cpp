// The settings file is edited by hand, so its reader must take any bytes: no crash, every
// line kept exactly when written back, and a value set is the value read.

#include "talvora/registry/settings_document.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using talvora::registry::read_status;
using talvora::registry::settings_document;
using talvora::registry::stored_value;
using talvora::registry::value_type;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text{reinterpret_cast<char const*>(data), size};
    settings_document document = settings_document::parse(text);

    std::string const written = document.serialize();
    bool const ends_open = !text.empty() && text.back() != '\n';
    if (written != std::string{text} + (ends_open ? "\n" : "")) {
        std::abort();
    }

    stored_value const value{value_type::string, 0, L"fuzz \"value\"\n"};
    document.set({L"Software", L"halvenor", L"Talvora"}, L"FuzzValue", value);
    auto const reread = settings_document::parse(document.serialize());
    auto const found = reread.find({L"Software", L"halvenor", L"Talvora"}, L"FuzzValue");
    if (found.status != read_status::found || found.value != value) {
        std::abort();
    }
    return 0;
}

/*
 * Picks the first of "signature", "signature 2", "signature 3" and so on that is not taken; with
 * "signature" and "signature 2" taken, it returns "signature 3".
 */
#include "talvora/pdf/signing/signature_field_name.hpp"

#include <algorithm>

namespace talvora::pdf::signing {

std::string signature_field_name(std::vector<std::string> const& taken) {
    auto const free = [&](std::string const& name) {
        return std::ranges::find(taken, name) == taken.end();
    };
    std::string name = "signature";
    for (std::size_t number = 2; !free(name); ++number) {
        name = "signature " + std::to_string(number);
    }
    return name;
}

} // namespace talvora::pdf::signing

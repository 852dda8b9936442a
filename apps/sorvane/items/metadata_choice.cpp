/*
 * Turns the stored metadata setting into a yes or no, asking the user only for ask.
 */
#include "apps/sorvane/items/metadata_choice.hpp"

namespace talvora::sorvane {

bool wants_metadata(registry::metadata_decision decision, std::function<bool()> const& ask) {
    switch (decision) {
    case registry::metadata_decision::never:
        return false;
    case registry::metadata_decision::always:
        return true;
    case registry::metadata_decision::ask:
        return ask();
    }
    // A value outside the three named decisions also asks.
    return ask();
}

} // namespace talvora::sorvane

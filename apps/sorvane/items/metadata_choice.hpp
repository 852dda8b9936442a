#pragma once

#include "talvora/registry/settings.hpp"

#include <functional>

namespace talvora::sorvane {

// Whether an action adds metadata: never, always, or as the user answers `ask` (a yes/no
// question, asked only then).
bool wants_metadata(registry::metadata_decision decision, std::function<bool()> const& ask);

} // namespace talvora::sorvane

#pragma once

#include <string>
#include <string_view>

namespace talvora::cli {

// Text from files, archives, certificates and servers made safe for a terminal line: line
// breaks and tabs become spaces, other control characters (C0, DEL and C1, which could
// drive the terminal) become '?'. Everything else is passed on as it is.
std::string printable(std::string_view utf8);

} // namespace talvora::cli

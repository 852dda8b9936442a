#pragma once

#include <cstddef>
#include <string>

namespace talvora::gui {

// A question's text with every "%FILECOUNT%" replaced by the decimal count.
std::wstring with_file_count(std::wstring text, std::size_t count);

} // namespace talvora::gui

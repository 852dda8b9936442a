#pragma once

#include <string>

namespace talvora::pdf {

// A text string of the file as UTF-8: UTF-16BE after its byte order mark, else
// PDFDocEncoding, read as Latin-1 (they differ in a few marks of punctuation only).
std::string text_string_utf8(std::string const& bytes);

} // namespace talvora::pdf

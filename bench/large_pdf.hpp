#pragma once

#include <cstddef>
#include <filesystem>

// A large PDF file for the benchmarks: a catalog, a page tree and pages each with one
// content stream of 64 KiB, the way most of a real file is stream data; a classic
// cross-reference table at the end.
namespace talvora::bench {

enum class content { direct_length, indirect_length, object_text, mixed };

// Streams with direct /Length values, with indirect ones (the scan then looks for
// endstream through the data), or the same amount of object text instead of stream data
// (every octet goes through the lexer), or half of each, page by page. Written to the temporary
// folder; the caller removes it.
std::filesystem::path make_pdf(std::size_t megabytes, content kind);

} // namespace talvora::bench

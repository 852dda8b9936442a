#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::cli {

// Evidence files that stand for their document: an existing file whose last extension is
// one of these names the path without that extension (report.pdf.talvora means
// report.pdf), again and again while the shorter path is such a file too.
inline constexpr std::string_view companion_extensions[] = {".talvora", ".tvasig", ".tvap1s",
                                                            ".tvapub",  ".tvatsp", ".tvasigtsp"};

std::filesystem::path document_for(std::filesystem::path const& given);

// The documents named on a command line, in the order given, each once however its path is
// spelled (data::name_identity): companion files stand for their documents, and a folder
// for the regular files directly in it (sorted by name). Paths that name nothing stay as
// they are, so that working on them reports the missing file.
std::vector<std::filesystem::path> documents_from(std::vector<std::string> const& arguments);

} // namespace talvora::cli

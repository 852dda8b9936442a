/*
 * Writes a single version line through a replacement_file, which is given the whole content in one
 * write before commit.
 */
#include "talvora/gui/instance/version_file.hpp"

#include "talvora/data/replacement_file.hpp"

#include <string>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message error_writing{{.sorvane = 98, .dormisk = 106},
                                                        L"Error writing to file"};

} // namespace

void write_version_file(std::filesystem::path const& file, std::string_view version) {
    std::string const line = std::string{version} + "\r\n";
    data::replacement_file replacement{file, error_writing};
    // The version's bytes are passed unchanged, as the unsigned bytes the write takes.
    replacement.write({reinterpret_cast<std::uint8_t const*>(line.data()), line.size()});
    replacement.commit();
}

} // namespace talvora::gui

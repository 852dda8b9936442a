/*
 * Finds a named picture by trying each existing archive of each folder in turn. It reads zip
 * entries one by one until the name matches and decodes that entry as PNG. Only when no archive
 * yields a valid image is the loose file loaded, and get wraps load's result in a bitmap.
 */
#include "talvora/gui/image_store.hpp"

#include "talvora/utils/plugin_search_directories.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <system_error>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace talvora::gui {
namespace {

constexpr std::array<char const*, 2> archive_names{"talvora.tvares", "talvora.zip"};

// "exit" becomes "images/exit.png".
std::filesystem::path entry_path(std::wstring_view name) {
    return std::filesystem::path{L"images"} / (std::wstring{name} + L".png");
}

bool is_file(std::filesystem::path const& path) {
    // The error_code form returns false for missing or unreadable paths instead of throwing.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

void register_image_formats() {
    // Runs once per process, even when the first loads run on several threads.
    static std::once_flag registered;
    std::call_once(registered, [] { wxInitAllImageHandlers(); });
}

// The entry's picture when the archive holds the entry and it decodes as PNG.
wxImage image_in_archive(std::filesystem::path const& archive, wxString const& entry) {
    wxFileInputStream file{wxString{archive.c_str(), *wxConvFileName}};
    if (!file.IsOk())
        return {};
    wxZipInputStream zip{file};
    // The zip is read sequentially, and resetting the pointer frees the previous entry.
    for (std::unique_ptr<wxZipEntry> found{zip.GetNextEntry()}; found;
         found.reset(zip.GetNextEntry())) {
        if (found->GetName(wxPATH_UNIX) == entry) {
            wxImage picture;
            picture.LoadFile(zip, wxBITMAP_TYPE_PNG);
            // A matching entry that fails to decode returns an image that is not IsOk, so load
            // goes on to the next archive.
            return picture;
        }
    }
    return {};
}

} // namespace

image_store::image_store() : image_store{utils::plugin_search_directories()} {}

image_store::image_store(std::vector<std::filesystem::path> folders)
    : folders_{std::move(folders)} {}

wxImage image_store::load(std::wstring_view name) const {
    register_image_formats();
    wxLogNull const quiet; // a missing or broken picture is expected, never an error box
    auto const entry = entry_path(name);
    wxString const entry_name{entry.generic_wstring()};
    for (auto const& folder : folders_) {
        for (auto const* archive_name : archive_names) {
            auto const archive = folder / archive_name;
            if (!is_file(archive))
                continue;
            if (auto picture = image_in_archive(archive, entry_name); picture.IsOk())
                return picture;
        }
    }
    wxImage picture;
    // The path is relative, so it is looked up under the current folder.
    if (is_file(entry))
        picture.LoadFile(wxString{entry.c_str(), *wxConvFileName}, wxBITMAP_TYPE_ANY);
    return picture;
}

wxBitmap image_store::get(std::wstring_view name) const {
    auto const picture = load(name);
    return picture.IsOk() ? wxBitmap{picture} : wxBitmap{};
}

} // namespace talvora::gui

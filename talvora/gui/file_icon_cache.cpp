/*
 * Keeps one bitmap per lowercased extension. icon_for turns the file's extension into a key of
 * by_extension_ and loads the icon on a miss. load_icon asks the MIME database for an icon
 * location, takes its bare name as an icon-theme name, and asks wxArtProvider for it at the
 * cache's size. It falls back to the stock plain-file art.
 */
#include "talvora/gui/file_icon_cache.hpp"

#include <memory>

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/iconloc.h>
#include <wx/log.h>
#include <wx/mimetype.h>
#include <wx/settings.h>

namespace talvora::gui {
namespace {

// The icon theme's name of the icon for the extension's MIME type ("x-office-document").
wxString theme_icon_name(std::wstring const& extension) {
    if (extension.empty())
        return {};
    std::unique_ptr<wxFileType> const type{
        wxTheMimeTypesManager->GetFileTypeFromExtension(wxString{extension})};
    wxIconLocation location;
    if (!type || !type->GetIcon(&location) || !location.IsOk())
        return {};
    return wxFileName{location.GetFileName()}.GetName();
}

} // namespace

file_icon_cache::file_icon_cache()
    : file_icon_cache{wxSize{wxSystemSettings::GetMetric(wxSYS_ICON_X),
                             wxSystemSettings::GetMetric(wxSYS_ICON_Y)}} {}

file_icon_cache::file_icon_cache(wxSize icon_size) : icon_size_{icon_size} {}

wxBitmap const& file_icon_cache::icon_for(std::filesystem::path const& file) {
    // The key is lowercased, so "A.PDF" and "b.pdf" share the key "pdf", and a file without an
    // extension gets the empty key.
    auto extension = wxString{file.extension().wstring()}.Lower().ToStdWstring();
    if (!extension.empty())
        extension.erase(0, 1); // the dot
    if (auto const found = by_extension_.find(extension); found != by_extension_.end())
        return found->second;
    // Misses are stored too, so each key loads once. The returned reference stays valid because
    // std::map never moves its elements on insertion.
    return by_extension_.emplace(extension, load_icon(extension)).first->second;
}

wxBitmap file_icon_cache::load_icon(std::wstring const& extension) const {
    wxLogNull const quiet; // an unknown type is expected, never an error box
    if (auto const name = theme_icon_name(extension); !name.empty()) {
        auto icon = wxArtProvider::GetBitmap(name, wxART_OTHER, icon_size_);
        if (icon.IsOk())
            return icon;
    }
    return wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, icon_size_);
}

} // namespace talvora::gui

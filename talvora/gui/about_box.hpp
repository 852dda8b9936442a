#pragma once

#include "talvora/localisation/translate.hpp"

#include <string>

#include <wx/aboutdlg.h>

class wxWindow;

namespace talvora::gui {

// What the about box of `program` tells: its name, the version text it passes, what it is
// for with the licence notice, where the licence is published, and the maker's web site.
wxAboutDialogInfo about_info(localisation::catalogue_program program, std::wstring const& version);

// Opens the about box of `program`. As is usual on this desktop it is not modal: the call
// returns at once and the box goes when the user closes it. Another call while one is open
// brings that one to the front.
void show_about_box(wxWindow* parent, localisation::catalogue_program program,
                    std::wstring const& version);

} // namespace talvora::gui

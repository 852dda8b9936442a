#pragma once

#include "talvora/gui/settings_pages.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/registry/settings.hpp"

#include <wx/button.h>

namespace talvora::gui {

// How a program names one pre-selected certificate of its settings: the two buttons' ids and
// labels, and the texts shown when picking fails.
struct certificate_preselection_texts {
    int preselect_id;
    localisation::catalogue_message preselect_label;
    int clear_id;
    localisation::catalogue_message clear_label;
    localisation::catalogue_message unknown_error;
    localisation::catalogue_message selection_error;
};

struct certificate_preselection {
    wxButton* preselect;
    wxButton* clear;
};

// A settings page's pair of buttons for `pending`, which must outlive them. The first lets
// the user pick a certificate of "My", starting on the pending one and telling the first
// button's label as what it is for, and makes it the pending hash. The second forgets it and
// is enabled only while a certificate is pending. A failed pick is shown (a failure of unknown
// kind as the unknown error titled with the selection error) and changes nothing.
certificate_preselection add_certificate_preselection(wxWindow* page, pending_hash& pending,
                                                      registry::product_settings const& settings,
                                                      certificate_preselection_texts const& texts);

} // namespace talvora::gui

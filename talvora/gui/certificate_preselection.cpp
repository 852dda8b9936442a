/*
 * Builds a settings page's pick and clear buttons around the shared pending hash. Picking opens
 * the certificate dialog on the "My" system store and stores the chosen hash, and clearing drops
 * it. The clear button's enabled state follows whether a hash is pending.
 */
#include "talvora/gui/certificate_preselection.hpp"

#include "talvora/error/guard.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"

#include <wx/button.h>

namespace talvora::gui {

using localisation::translate;

certificate_preselection add_certificate_preselection(wxWindow* page, pending_hash& pending,
                                                      registry::product_settings const& settings,
                                                      certificate_preselection_texts const& texts) {
    auto* const preselect =
        new wxButton(page, texts.preselect_id, translate(texts.preselect_label));
    auto* const clear = new wxButton(page, texts.clear_id, translate(texts.clear_label));
    clear->Enable(pending.preselected());

    // The handler copies settings and texts, because the references passed in need not outlive
    // this call. It holds pending by reference, so pending must outlive the buttons.
    preselect->Bind(wxEVT_BUTTON, [&pending, settings, texts, clear, page](wxCommandEvent&) {
        guarded_call(
            [&] {
                auto const picked = pick_certificate(
                    wxGetTopLevelParent(page), pki::cert_store::open_system(L"My"),
                    {.purpose = translate(texts.preselect_label), .preselected = pending.hash},
                    false, settings);
                // Reached only when pick_certificate returns; a cancel or a failure throws first,
                // so pending and the clear button keep their state.
                pending.preselect(picked.hash);
                clear->Enable();
            },
            translate(texts.unknown_error), translate(texts.selection_error));
    });
    clear->Bind(wxEVT_BUTTON, [&pending, clear](wxCommandEvent&) {
        pending.clear();
        clear->Disable();
    });
    return {preselect, clear};
}

} // namespace talvora::gui

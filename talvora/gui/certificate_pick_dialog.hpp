#pragma once

#include "talvora/gui/certificate_rows.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/registry/settings.hpp"

#include <concepts>
#include <optional>
#include <string>

#include <wx/dialog.h>
#include <wx/listctrl.h>

class wxCheckBox;

namespace talvora::gui {

// The report-style list of certificates, one column per fact, each cell made when shown.
class cert_list_ctrl : public wxListCtrl {
public:
    explicit cert_list_ctrl(wxWindow* parent);

    // Lists `rows` and selects `selected`.
    void show(certificate_rows rows, std::optional<std::size_t> selected);

    certificate_rows const& rows() const noexcept { return rows_; }
    std::optional<std::size_t> selected_row() const;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    certificate_rows rows_{{}, false};
};

// Lets the user choose one certificate of a store (or of all stores), with the choice of
// all stores kept in the settings. The request's title (when given) names the dialog, its
// purpose is told above the list, and the list starts on its pre-selected certificate
// (when none is given, on the one picked last).
class certificate_pick_dialog : public wxDialog {
public:
    certificate_pick_dialog(wxWindow* parent, pki::cert_store store,
                            registry::product_settings settings,
                            pki::certificate_request const& request);

    cert_list_ctrl& list() const noexcept { return *list_; }
    wxCheckBox& all_stores() const noexcept { return *all_stores_; }
    wxCheckBox& with_provider() const noexcept { return *with_provider_; }

    // Lists the certificates again with the current choices, keeping the selection.
    void reload();

    // Shows the selected certificate in the certificate viewer; nothing without a selection.
    void show_selected();

private:
    void load(std::wstring_view selected_hash);

    pki::cert_store store_;
    registry::product_settings settings_;
    cert_list_ctrl* list_ = nullptr;
    wxCheckBox* all_stores_ = nullptr;
    wxCheckBox* with_provider_ = nullptr;
};

struct picked_certificate {
    pki::certificate certificate;
    std::wstring hash;
};

// The certificate to use. With `use_preselected`, the request's pre-selected certificate is
// taken without asking when the store has it. Otherwise the dialog asks, starting from the
// row of the pre-selected certificate (when none is given, of the certificate last picked),
// and OK with a selected row gives that certificate. The hash of the one picked is
// remembered as the last picked. Any other outcome raises "Error getting certificate from
// user" with code 1223 (cancelled by the user).
picked_certificate
pick_certificate(wxWindow* parent, pki::cert_store const& store,
                 pki::certificate_request const& request, bool use_preselected,
                 registry::product_settings const& settings = registry::product_settings{});

// The same, for a request that pre-selects the certificate of `preselected_hash` only. A
// template, so that an empty `{}` names the request above rather than an empty hash.
picked_certificate
pick_certificate(wxWindow* parent, pki::cert_store const& store,
                 std::convertible_to<std::wstring> auto const& preselected_hash,
                 bool use_preselected,
                 registry::product_settings const& settings = registry::product_settings{}) {
    return pick_certificate(parent, store,
                            pki::certificate_request{.preselected = std::wstring{preselected_hash}},
                            use_preselected, settings);
}

} // namespace talvora::gui

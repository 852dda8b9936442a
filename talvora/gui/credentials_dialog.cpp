/*
 * Builds the server-credentials dialog and runs it for the HTTP layer. The constructor shows
 * read-only facts about the challenge above the two entry fields, using the built-in caption and
 * message when the request gives none. ask_credentials_in_dialog runs the dialog through
 * on_main_thread and moves the entered texts into the caller's buffers.
 */
#include "talvora/gui/credentials_dialog.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/gui/accessible.hpp"
#include "talvora/gui/dialog_layout.hpp"
#include "talvora/gui/main_thread_call.hpp"
#include "talvora/gui/secret_field.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message own_caption{localisation::uncatalogued,
                                                      L"Server credentials"};
constexpr localisation::catalogue_message own_message{
    localisation::uncatalogued, L"The server asks for a user name and a password."};
constexpr localisation::catalogue_message server_caption{localisation::uncatalogued, L"Server: "};
constexpr localisation::catalogue_message realm_caption{localisation::uncatalogued, L"Realm: "};
constexpr localisation::catalogue_message scheme_caption{localisation::uncatalogued,
                                                         L"Authentication: "};
constexpr localisation::catalogue_message user_name_caption{localisation::uncatalogued,
                                                            L"User name: "};
constexpr localisation::catalogue_message password_caption{localisation::uncatalogued,
                                                           L"Password: "};

// An empty text from the request falls back to the translated built-in one.
std::wstring or_own(std::wstring const& given, localisation::catalogue_message const& own) {
    return given.empty() ? localisation::translate(own) : given;
}

} // namespace

credentials_dialog::credentials_dialog(wxWindow* parent,
                                       data::http::credentials_request const& request)
    : wxDialog{parent, wxID_ANY, wxString{or_own(request.caption, own_caption)}} {
    user_name_ = new wxTextCtrl(this, wxID_ANY);
    // The password field comes from make_secret_field, and both fields are later read back with
    // take_secret.
    password_ = make_secret_field(this);
    auto const user_name = localisation::translate(user_name_caption);
    auto const password = localisation::translate(password_caption);
    // Screen readers get a name made from the same caption that is shown beside each field.
    set_accessible_name(*user_name_, spoken_caption(user_name));
    set_accessible_name(*password_, spoken_caption(password));

    auto const& challenge = request.challenge;
    field_grid fields{*this};
    fields.add_fact(localisation::translate(server_caption), challenge.server);
    // An empty realm is left out rather than shown as a row with nothing in it.
    if (!challenge.realm.empty())
        fields.add_fact(localisation::translate(realm_caption), challenge.realm);
    fields.add_fact(localisation::translate(scheme_caption),
                    std::wstring{data::http::auth_scheme_name(challenge.scheme)});
    fields.add_field(user_name, *user_name_);
    fields.add_field(password, *password_);
    lay_out_with_buttons(*this, or_own(request.message, own_message), fields.sizer(),
                         wxOK | wxCANCEL);
    // Focus starts on the user name, so the user can type at once.
    user_name_->SetFocus();
}

std::uint32_t ask_credentials_in_dialog(data::http::credentials_request const& request,
                                        data::http::credential_chars& user_name,
                                        data::http::credential_chars& password) {
    // The dialog is built and shown inside the lambda passed to on_main_thread, and the lambda's
    // return value is what the caller gets.
    return on_main_thread([&]() -> std::uint32_t {
        credentials_dialog dialog{wxTheApp->GetTopWindow(), request};
        // Any end other than OK, including closing the window, counts as cancelled and leaves both
        // buffers untouched.
        if (dialog.ShowModal() != wxID_OK)
            return error_code::cancelled;
        bool const user_kept = take_secret(dialog.user_name_field(), user_name);
        bool const password_kept = take_secret(dialog.password_field(), password);
        // Both texts are taken before this check, and both buffers are cleared if either did not
        // fit, so the caller never gets a user name without its password.
        if (user_kept && password_kept)
            return 0;
        user_name.clear();
        password.clear();
        return error_code::insufficient_buffer;
    });
}

} // namespace talvora::gui

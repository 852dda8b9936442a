/*
 * Builds the main window's menu bar from five menus. The labels come from the translated
 * catalogue, and each item carries the command identifier that names its command. Each helper
 * allocates a wxMenu, and the bar takes ownership of it through Append, just as a parent menu owns
 * the submenus appended to it. The order of the Append calls in the constructor is the order of
 * the menus on the bar.
 */
#include "main_menu.hpp"

#include "command_ids.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/version.hpp"

#include <wx/uri.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;

// In each label, the letter after & is the keyboard mnemonic the toolkit underlines.
constexpr catalogue_message file_title{{.sorvane = 236}, L"&File"};
constexpr catalogue_message actions_title{{.sorvane = 237}, L"&Actions"};
constexpr catalogue_message tools_title{{.sorvane = 238}, L"&Tools"};
constexpr catalogue_message window_title{localisation::uncatalogued, L"&Window"};
constexpr catalogue_message help_title{{.sorvane = 239}, L"&Help"};

constexpr catalogue_message add_files{{.sorvane = 212}, L"Add &files"};
constexpr catalogue_message add_directory{{.sorvane = 213}, L"Add &directory"};
constexpr catalogue_message remove_all{{.sorvane = 214}, L"&Remove all"};
constexpr catalogue_message verification_info{{.sorvane = 215}, L"&Verification info"};
constexpr catalogue_message exit{{.sorvane = 216}, L"E&xit"};

constexpr catalogue_message hash_dialog{{.sorvane = 219}, L"H&ash dialog"};
constexpr catalogue_message md5{{.sorvane = 217}, L"&MD-5"};
constexpr catalogue_message sha1{{.sorvane = 218}, L"&SHA-1"};
constexpr catalogue_message hash{{.sorvane = 220}, L"&Hash"};
constexpr catalogue_message sign{{.sorvane = 221}, L"&Sign"};
constexpr catalogue_message timestamp{{.sorvane = 222}, L"&Timestamp"};
constexpr catalogue_message sign_and_timestamp{{.sorvane = 223}, L"Sign a&nd timestamp"};
constexpr catalogue_message merge{{.sorvane = 224}, L"&Merge"};
constexpr catalogue_message verify{{.sorvane = 225}, L"&Verify"};

constexpr catalogue_message homepage{{.sorvane = 226}, L"&Homepage"};
constexpr catalogue_message install_ca_certificate{{.sorvane = 227}, L"Install CA &certificate"};
constexpr catalogue_message install_ca_crl{{.sorvane = 228}, L"Install CA C&RL"};
constexpr catalogue_message request_certificate{{.sorvane = 229},
                                                L"Request a &personal certificate"};
// %s: the host name of the maker's web site.
constexpr catalogue_message web_site{{.sorvane = 230}, L"&Web site %s"};
constexpr catalogue_message show_publisher_certificate{{.sorvane = 231},
                                                       L"&Show publisher certificate"};
constexpr catalogue_message settings{{.sorvane = 232}, L"&Settings"};

constexpr catalogue_message contents{{.sorvane = 233}, L"&Contents"};
constexpr catalogue_message online_documentation{{.sorvane = 234}, L"&Online documentation"};
constexpr catalogue_message about{{.sorvane = 235}, L"&About"};

constexpr catalogue_message move_to_center{{.sorvane = 366}, L"Move to center"};
constexpr catalogue_message move_to_corner{{.sorvane = 367}, L"Move to corner"};

// Separators split the menu into three groups: managing the list, showing an item's information,
// and leaving.
wxMenu* file_menu() {
    auto* const menu = new wxMenu;
    menu->Append(command_id::add_files, translate(add_files));
    menu->Append(command_id::add_directory, translate(add_directory));
    menu->Append(command_id::remove_all, translate(remove_all));
    menu->AppendSeparator();
    menu->Append(command_id::verification_info, translate(verification_info));
    menu->AppendSeparator();
    menu->Append(command_id::exit, translate(exit));
    return menu;
}

wxMenu* actions_menu() {
    // The string hashes sit in a submenu under the hash dialog item, with one entry for MD-5 and
    // one for SHA-1.
    auto* const hash_strings = new wxMenu;
    hash_strings->Append(command_id::hash_dialog_md5, translate(md5));
    hash_strings->Append(command_id::hash_dialog_sha1, translate(sha1));
    auto* const menu = new wxMenu;
    menu->Append(command_id::hash_dialog, translate(hash_dialog), hash_strings);
    menu->AppendSeparator();
    // The file actions follow the separator, in the same order as the action enumeration, from
    // hash to verify.
    menu->Append(command_id::hash, translate(hash));
    menu->Append(command_id::sign, translate(sign));
    menu->Append(command_id::timestamp, translate(timestamp));
    menu->Append(command_id::sign_and_timestamp, translate(sign_and_timestamp));
    menu->Append(command_id::merge, translate(merge));
    menu->Append(command_id::verify, translate(verify));
    return menu;
}

// Takes the server part of the home page address and puts it into the translated label in place of
// %s. The label therefore follows the address without any change to the translation.
wxString web_site_label() {
    wxURI const home{web::home_page};
    wxString label = translate(web_site);
    label.Replace(L"%s", home.GetServer());
    return label;
}

// The web site submenu holds the four page commands.
wxMenu* tools_menu() {
    auto* const web_pages = new wxMenu;
    web_pages->Append(command_id::homepage, translate(homepage));
    web_pages->Append(command_id::install_ca_certificate, translate(install_ca_certificate));
    web_pages->Append(command_id::install_ca_crl, translate(install_ca_crl));
    web_pages->Append(command_id::request_personal_certificate, translate(request_certificate));
    auto* const menu = new wxMenu;
    // The parent item gets wxID_ANY because it only opens its submenu and sends no command of its
    // own.
    menu->Append(wxID_ANY, web_site_label(), web_pages);
    menu->AppendSeparator();
    menu->Append(command_id::show_publisher_certificate, translate(show_publisher_certificate));
    menu->AppendSeparator();
    menu->Append(command_id::settings, translate(settings));
    return menu;
}

// Both items move the main window, to the centre or to a corner.
wxMenu* window_menu() {
    auto* const menu = new wxMenu;
    menu->Append(command_id::move_to_center, translate(move_to_center));
    menu->Append(command_id::move_to_corner, translate(move_to_corner));
    return menu;
}

// The contents and online documentation items come first, and a separator stands before about.
wxMenu* help_menu() {
    auto* const menu = new wxMenu;
    menu->Append(command_id::contents, translate(contents));
    menu->Append(command_id::online_documentation, translate(online_documentation));
    menu->AppendSeparator();
    menu->Append(command_id::about, translate(about));
    return menu;
}

} // namespace

// Appended in bar order: File, Actions, Tools, Window and Help.
main_menu::main_menu() {
    Append(file_menu(), translate(file_title));
    Append(actions_menu(), translate(actions_title));
    Append(tools_menu(), translate(tools_title));
    Append(window_menu(), translate(window_title));
    Append(help_menu(), translate(help_title));
}

} // namespace talvora::sorvane

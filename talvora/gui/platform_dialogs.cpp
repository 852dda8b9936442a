#include "talvora/gui/platform_dialogs.hpp"

#include "talvora/gui/credentials_dialog.hpp"
#include "talvora/gui/passphrase_dialog.hpp"

namespace talvora::gui {

void install_platform_dialogs() {
    pki::set_passphrase_prompt(ask_passphrase_in_dialog);
    data::http::set_credentials_prompt(ask_credentials_in_dialog);
}

} // namespace talvora::gui

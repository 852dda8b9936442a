#pragma once

namespace talvora::gui {

// Installs the windowed programs' prompts in the core's process-wide hooks, so that the
// programs and every plug-in they load ask through dialogs: the key passphrase prompt,
// the HTTP credentials prompt, the certificate pick dialog as the certificate selector, and
// the signing wizard.
// Call once the application object exists.
void install_platform_dialogs();

} // namespace talvora::gui

#pragma once

namespace talvora::gui {

// Installs the windowed programs' prompts in the core's process-wide hooks, so that the
// programs and every plug-in they load ask through dialogs: the key passphrase prompt,
// the HTTP credentials prompt, and the certificate pick dialog as the certificate selector.
// Call once the application object exists.
void install_platform_dialogs();

} // namespace talvora::gui

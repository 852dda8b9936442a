#pragma once

#include <wx/menu.h>

namespace talvora::sorvane {

// The main window's menu bar: File, Actions, Tools, Window and Help. The desktop gives a
// window no system menu to add to, so "Move to center" and "Move to corner" are the Window
// menu.
class main_menu : public wxMenuBar {
public:
    main_menu();
};

} // namespace talvora::sorvane

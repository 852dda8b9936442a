#pragma once

#include "talvora/localisation/translate.hpp"

namespace talvora::gui {

// The failures of the start-up lock that serialises the starts of a program.
inline constexpr localisation::catalogue_message error_creating_mutex{
    {.sorvane = 358, .dormisk = 133}, L"Error creating mutex"};
inline constexpr localisation::catalogue_message error_locking_mutex{
    {.sorvane = 359, .dormisk = 134}, L"Error locking mutex"};
inline constexpr localisation::catalogue_message error_unlocking_mutex{{.sorvane = 360},
                                                                       L"Error unlocking mutex"};

} // namespace talvora::gui

#pragma once

#include "talvora/localisation/translate.hpp"

// The loader's failures. Fixed English texts, in no catalogue.
namespace talvora::plugins {

inline constexpr localisation::catalogue_message error_opening_library{
    localisation::uncatalogued, L"Error opening dynamic library"};
inline constexpr localisation::catalogue_message error_getting_routine{
    localisation::uncatalogued, L"Error getting DLL routine address"};

} // namespace talvora::plugins

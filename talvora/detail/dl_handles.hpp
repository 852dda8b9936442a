#pragma once

#include "talvora/detail/deleter.hpp"

#include <dlfcn.h>
#include <memory>

// Owners of libraries opened with dlopen.
namespace talvora::detail {

using library_ptr = std::unique_ptr<void, c_deleter<::dlclose>>;

} // namespace talvora::detail

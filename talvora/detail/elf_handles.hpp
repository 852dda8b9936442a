#pragma once

#include "talvora/detail/deleter.hpp"

#include <libelf.h>
#include <memory>

// Owners of libelf descriptors.
namespace talvora::detail {

using elf_ptr = std::unique_ptr<Elf, c_deleter<::elf_end>>;

} // namespace talvora::detail

#include "talvora/plugins/library.hpp"

#include "talvora/detail/dl_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/plugins/library_messages.hpp"
#include "talvora/text/utf.hpp"

#include <fcntl.h>
#include <string>

namespace talvora::plugins {
namespace {

std::string name_of_descriptor(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether the loader knows a library by this name. It hands out a library it knows under
// the name asked for without opening the file, and a library that stays in memory after it
// was closed (one with unique symbols cannot be unloaded) keeps the descriptor name it was
// loaded under after that descriptor was closed and its number reused.
bool loader_knows(std::string const& name) {
    detail::library_ptr const known{::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)};
    return known != nullptr;
}

// A descriptor of the image whose /proc name no library the loader knows has.
detail::unique_fd descriptor_with_fresh_name(sealed_image const& image) {
    detail::unique_fd descriptor{::fcntl(image.fd(), F_DUPFD_CLOEXEC, 0)};
    while (descriptor && loader_knows(name_of_descriptor(descriptor.get()))) {
        detail::unique_fd const taken = std::move(descriptor);
        descriptor.reset(::fcntl(image.fd(), F_DUPFD_CLOEXEC, taken.get() + 1));
    }
    if (!descriptor) {
        raise_last_error(error_opening_library);
    }
    return descriptor;
}

// The loader's reason, naming the plug-in file rather than the descriptor.
std::wstring loader_reason(std::string const& loaded_as, std::filesystem::path const& file) {
    char const* const reason = ::dlerror();
    std::string text = reason == nullptr ? std::string{} : reason;
    if (text.starts_with(loaded_as)) {
        text.replace(0, loaded_as.size(), file.string());
    }
    return text::utf8_to_wide_lenient(text);
}

} // namespace

dll_holder open_library(sealed_image const& image) {
    auto const descriptor = descriptor_with_fresh_name(image);
    auto const name = name_of_descriptor(descriptor.get());
    detail::library_ptr library{::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!library) {
        throw winapi_error{localisation::translate(error_opening_library),
                           loader_reason(name, image.file()), error_code::bad_exe_format};
    }
    return library;
}

void* routine_address(dll_holder const& library, char const* name) {
    void* const address = ::dlsym(library.get(), name);
    if (address == nullptr) {
        throw winapi_error{localisation::translate(error_getting_routine),
                           system_error_text(error_code::proc_not_found) + L" (" +
                               text::utf8_to_wide_lenient(name) + L")",
                           error_code::proc_not_found};
    }
    return address;
}

} // namespace talvora::plugins

#pragma once

#include "talvora/plugins/plugin_boundary.hpp"
#include "talvora/plugins/sealed_image.hpp"

#include <memory>
#include <type_traits>
#include <utility>

namespace talvora::plugins {

// One loaded plug-in library, shared by everything bound from it; unloaded when the last
// holder goes.
using dll_holder = std::shared_ptr<void>;

// Loads the sealed bytes of a plug-in (RTLD_NOW | RTLD_LOCAL). "Error opening dynamic
// library" (code 193) with the loader's reason.
dll_holder open_library(sealed_image const& image);

// The address of an export of the library. "Error getting DLL routine address" (code 127)
// when it has none by that name.
void* routine_address(dll_holder const& library, char const* name);

// A function of a plug-in that keeps its library loaded as long as it exists. Calling it
// obeys the convention of plugin_boundary.hpp: an error the plug-in reports is raised here
// as the host's own copy.
template <typename Signature>
class routine;

template <typename Result, typename... Arguments>
class routine<Result(Arguments...)> {
public:
    using function = Result (*)(Arguments...);

    routine(dll_holder library, function exported)
        : library_{std::move(library)}, address_{exported} {}

    Result operator()(Arguments... arguments) const {
        take_carried_error();
        if constexpr (std::is_void_v<Result>) {
            address_(arguments...);
            raise_if_carried();
        } else {
            Result result = address_(arguments...);
            raise_if_carried();
            return result;
        }
    }

    // The export itself, for a caller that hands it on (a translator's registration) and
    // keeps the library loaded for as long as the address is used.
    function address() const noexcept { return address_; }

    // For calls made while letting a plug-in go, where nothing can be reported: an error
    // the plug-in reports is dropped.
    void call_releasing(Arguments... arguments) const noexcept {
        take_carried_error();
        address_(arguments...);
        take_carried_error();
    }

private:
    static void raise_if_carried() {
        if (auto error = take_carried_error()) {
            raise_carried_error(std::move(*error));
        }
    }

    dll_holder library_;
    function address_;
};

template <typename Signature>
routine<Signature> get_routine(dll_holder const& library, char const* name) {
    return {library, reinterpret_cast<Signature*>(routine_address(library, name))};
}

} // namespace talvora::plugins

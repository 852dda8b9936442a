#pragma once

namespace talvora::detail {

// A deleter that calls the C library's release function `Release`.
template <auto Release>
struct c_deleter {
    template <typename T>
    void operator()(T* handle) const noexcept {
        Release(handle);
    }
};

} // namespace talvora::detail

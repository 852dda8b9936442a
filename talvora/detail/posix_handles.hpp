/*
 * Owners of POSIX resources: unique_ptr aliases for popen pipes and newlocale locales, and two
 * move-only classes for a file descriptor and an mmap region. Each class releases its resource in
 * its destructor. Moving leaves the source empty, so one resource is never closed or unmapped
 * twice.
 */
#pragma once

#include "talvora/detail/deleter.hpp"

#include <cstddef>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

// Owners of POSIX handles: file descriptors, memory mappings, pipes to commands and locales.
namespace talvora::detail {

// A pipe opened by popen.
using pipe_ptr = std::unique_ptr<FILE, c_deleter<::pclose>>;
// A locale made by newlocale.
using locale_ptr = std::unique_ptr<std::remove_pointer_t<locale_t>, c_deleter<::freelocale>>;

// Holds one descriptor; -1 means empty, and any negative value counts as none.
class unique_fd {
public:
    unique_fd() noexcept = default;
    explicit unique_fd(int fd) noexcept : fd_{fd} {}
    unique_fd(unique_fd&& other) noexcept : fd_{std::exchange(other.fd_, -1)} {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        // Taking other's descriptor before reset makes self-assignment keep it: fd_ is already -1
        // when reset checks it, so nothing is closed.
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    unique_fd(unique_fd const&) = delete;
    unique_fd& operator=(unique_fd const&) = delete;
    ~unique_fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives up ownership without closing; the caller then has to close the returned descriptor.
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

class unique_mapping {
public:
    unique_mapping() noexcept = default;
    unique_mapping(void* address, std::size_t size) noexcept : address_{address}, size_{size} {}
    unique_mapping(unique_mapping&& other) noexcept
        : address_{std::exchange(other.address_, nullptr)}, size_{std::exchange(other.size_, 0)} {}
    unique_mapping& operator=(unique_mapping&& other) noexcept {
        // The check is needed here: without it, unmap would release the region before the object
        // takes it back from itself.
        if (this != &other) {
            unmap();
            address_ = std::exchange(other.address_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    unique_mapping(unique_mapping const&) = delete;
    unique_mapping& operator=(unique_mapping const&) = delete;
    ~unique_mapping() { unmap(); }

    void* address() const noexcept { return address_; }
    std::size_t size() const noexcept { return size_; }

private:
    // Leaves address_ as it is; the move assignment overwrites it next, and the destructor needs
    // no reset.
    void unmap() noexcept {
        if (address_ != nullptr) {
            ::munmap(address_, size_);
        }
    }

    void* address_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace talvora::detail

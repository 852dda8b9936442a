#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace talvora {

// Root of every failure the system raises. Keeps where it was raised; that place is
// never shown to the user.
class exception {
public:
    explicit exception(std::source_location where = std::source_location::current()) noexcept
        : file_{where.file_name()}, line_{where.line()} {}
    virtual ~exception() = default;

    char const* file() const noexcept { return file_; }
    std::uint_least32_t line() const noexcept { return line_; }

private:
    char const* file_;
    std::uint_least32_t line_;
};

class runtime_error : public exception {
public:
    explicit runtime_error(std::wstring message,
                           std::source_location where = std::source_location::current())
        : exception{where}, message_{std::move(message)} {}

    std::wstring const& message() const noexcept { return message_; }

private:
    std::wstring message_;
};

class detailed_runtime_error : public runtime_error {
public:
    detailed_runtime_error(std::wstring message, std::wstring details,
                           std::source_location where = std::source_location::current())
        : runtime_error{std::move(message), where}, details_{std::move(details)} {}

    std::wstring const& details() const noexcept { return details_; }

private:
    std::wstring details_;
};

// A failed system or library call. `code` is in the Windows-style numeric space of
// error_codes.hpp; the details default to the system's text for it.
class winapi_error : public detailed_runtime_error {
public:
    winapi_error(std::wstring message, std::uint32_t code,
                 std::source_location where = std::source_location::current());
    winapi_error(std::wstring message, std::wstring details, std::uint32_t code,
                 std::source_location where = std::source_location::current())
        : detailed_runtime_error{std::move(message), std::move(details), where}, code_{code} {}

    std::uint32_t code() const noexcept { return code_; }

private:
    std::uint32_t code_;
};

// An HTTP request that completed with an unexpected status; details hold the body's text.
class http_error : public detailed_runtime_error {
public:
    http_error(std::wstring message, std::wstring details, std::uint32_t status,
               std::source_location where = std::source_location::current())
        : detailed_runtime_error{std::move(message), std::move(details), where}, status_{status} {}

    std::uint32_t status() const noexcept { return status_; }

private:
    std::uint32_t status_;
};

} // namespace talvora

/*
 * Carries an exception caught inside a plug-in across to the host as plain values in a per-thread
 * slot. keep_current_exception fills the slot from inside a catch block, take_carried_error
 * empties it, and raise_carried_error throws the matching class again. A host call takes the slot,
 * calls the plug-in, then takes and raises whatever arrived.
 */
#include "talvora/plugins/plugin_boundary.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"

#include <exception>
#include <new>
#include <utility>

namespace talvora::plugins {
namespace {

// Each thread has its own slot, so an error stays with the thread whose plug-in call raised it;
// empty means no error is waiting.
thread_local std::optional<carried_error> slot;

carried_error copy_of_current_exception() {
    using kind = carried_error::kind;
    try {
        // Rethrowing the exception being handled lets the catch clauses sort it by type; they are
        // tried top to bottom, so a class must come before any class it derives from.
        throw;
    } catch (http_error const& error) {
        return {.what = kind::http_error,
                .message = error.message(),
                .details = error.details(),
                .code = error.status()};
    } catch (winapi_error const& error) {
        return {.what = kind::winapi_error,
                .message = error.message(),
                .details = error.details(),
                .code = error.code()};
    } catch (detailed_runtime_error const& error) {
        return {.what = kind::detailed_runtime_error,
                .message = error.message(),
                .details = error.details()};
    } catch (runtime_error const& error) {
        return {.what = kind::runtime_error, .message = error.message()};
    } catch (std::bad_alloc const&) {
        return {.what = kind::out_of_memory};
    } catch (std::exception const& error) {
        return {.what = kind::runtime_error, .message = text::utf8_to_wide_lenient(error.what())};
    } catch (...) {
        return {.what = kind::exception};
    }
}

} // namespace

void keep_current_exception() noexcept {
    try {
        slot = copy_of_current_exception();
    } catch (...) {
        // An empty wstring needs no memory, so this fallback can still be stored when copying the
        // texts failed.
        slot = carried_error{.what = carried_error::kind::out_of_memory};
    }
}

std::optional<carried_error> take_carried_error() noexcept {
    return std::exchange(slot, std::nullopt);
}

void raise_carried_error(carried_error error) {
    using kind = carried_error::kind;
    switch (error.what) {
    case kind::exception:
        throw exception{};
    case kind::runtime_error:
        throw runtime_error{std::move(error.message)};
    case kind::detailed_runtime_error:
        throw detailed_runtime_error{std::move(error.message), std::move(error.details)};
    case kind::winapi_error:
        throw winapi_error{std::move(error.message), std::move(error.details), error.code};
    case kind::http_error:
        throw http_error{std::move(error.message), std::move(error.details), error.code};
    case kind::out_of_memory:
        throw std::bad_alloc{};
    }
    throw exception{};
}

} // namespace talvora::plugins

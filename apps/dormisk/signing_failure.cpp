/*
 * Turns a captured exception into the caption, message and HTML details that one signing failure
 * is shown with, by rethrowing it and matching its type.
 */
#include "signing_failure.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

namespace talvora::dormisk {
namespace {

using localisation::catalogue_message;

constexpr catalogue_message error_signing_file{localisation::uncatalogued, L"Error signing file"};
constexpr catalogue_message unknown_error{localisation::uncatalogued, L"Unknown error"};

std::wstring message_and_details(detailed_runtime_error const& error) {
    // Details equal to the message would show the same text twice, so they are dropped. Example:
    // message "Bad PIN" with details "Bad PIN" gives "Bad PIN"; with details "Card removed" it
    // gives "Bad PIN\nCard removed".
    if (error.details().empty() || error.details() == error.message()) {
        return error.message();
    }
    return error.message() + L"\n" + error.details();
}

} // namespace

signing_failure failure_of(std::exception_ptr const& error) {
    // Handlers are tried top to bottom, so an exception that matches several takes the first.
    try {
        std::rethrow_exception(error);
    } catch (http_error const& failure) {
        return {translate(error_signing_file), failure.message(), failure.details()};
    } catch (detailed_runtime_error const& failure) {
        return {failure.message(), message_and_details(failure), {}};
    } catch (runtime_error const& failure) {
        return {translate(error_signing_file), failure.message(), {}};
    } catch (...) {
        return {translate(error_signing_file), translate(unknown_error), {}};
    }
}

} // namespace talvora::dormisk

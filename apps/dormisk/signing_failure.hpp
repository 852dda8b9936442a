#pragma once

#include <exception>
#include <string>

namespace talvora::dormisk {

// Why one file could not be signed, in the three texts it is shown with.
struct signing_failure {
    std::wstring caption;
    std::wstring message;
    std::wstring html_details; // an authority's answer page; empty for most failures
};

// The failure that `error` stands for. An HTTP error keeps the response body as HTML
// details; an error with details gives its message as caption and both texts in the
// message, so that what went wrong is said whatever the details hold.
signing_failure failure_of(std::exception_ptr const& error);

} // namespace talvora::dormisk

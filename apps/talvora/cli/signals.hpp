#pragma once

#include "talvora/utils/cancellation.hpp"

namespace talvora::cli {

// How the tool meets the signals that would otherwise kill it mid-work:
// - Ctrl-C (SIGINT) and SIGTERM cancel the returned token, so that the work in progress
//   stops within about a second with the "cancelled by the user" error, archives stay as
//   they were, and what a batch completed is still put in place. A prompt waiting for
//   input is interrupted. A second signal ends the process at once, as it would have.
// - Writing past the file size limit (ulimit -f) fails with an error the tool reports,
//   instead of killing it silently (SIGXFSZ is ignored).
// Call once, early in main.
utils::cancel_token handle_signals();

} // namespace talvora::cli

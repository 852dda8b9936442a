#pragma once

#include <string_view>

namespace talvora::pki {
struct file_verification_results;
}

namespace talvora::gui {

// The names of the overlay pictures drawn over a listed file's icon. `results` is null
// while the file has not been verified.

// "ovl_sig_unknown" without signature results, "ovl_sig_ok" when every one was checked and
// is valid, else "ovl_sig_none".
std::wstring_view signature_overlay(pki::file_verification_results const* results);

// "ovl_tsp_unknown" without timestamp results, "ovl_tsp_trusted" when every one was checked
// and is valid with a trusted authority, "ovl_tsp_untrusted" when every one was checked and
// is valid, else "ovl_tsp_none".
std::wstring_view timestamp_overlay(pki::file_verification_results const* results);

} // namespace talvora::gui

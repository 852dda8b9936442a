/*
 * Picks the image names of a row's signature and timestamp overlays from its verification results.
 * Without results or entries the overlay is unknown; otherwise it shows the best state that every
 * entry reaches.
 */
#include "talvora/gui/item_row_overlays.hpp"

#include "talvora/pki/utils/verification_results.hpp"

#include <algorithm>

namespace talvora::gui {
namespace {

// A result counts only when it was checked and found valid; an unchecked result counts as failing.
bool holds(pki::verification_result const& result) {
    return result.checked && result.valid;
}

} // namespace

std::wstring_view signature_overlay(pki::file_verification_results const* results) {
    if (!results || results->signatures.empty())
        return L"ovl_sig_unknown";
    // One failing signature among several gives "ovl_sig_none".
    if (std::ranges::all_of(results->signatures, [](auto const& result) { return holds(*result); }))
        return L"ovl_sig_ok";
    return L"ovl_sig_none";
}

std::wstring_view timestamp_overlay(pki::file_verification_results const* results) {
    if (!results || results->timestamps.empty())
        return L"ovl_tsp_unknown";
    auto const& timestamps = results->timestamps;
    // Trusted needs every timestamp to hold and come from a trusted authority; when all hold but
    // one authority is untrusted, the next test gives "ovl_tsp_untrusted".
    if (std::ranges::all_of(
            timestamps, [](auto const& result) { return holds(*result) && result->tsa_trusted; }))
        return L"ovl_tsp_trusted";
    if (std::ranges::all_of(timestamps, [](auto const& result) { return holds(*result); }))
        return L"ovl_tsp_untrusted";
    return L"ovl_tsp_none";
}

} // namespace talvora::gui

#include "talvora/gui/item_row_lines.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/utils/verification_results.hpp"

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message hash_count{{.sorvane = 209}, L"Hash count: "};
constexpr localisation::catalogue_message signature_count{{.sorvane = 210}, L"Signature count: "};
constexpr localisation::catalogue_message timestamp_count{{.sorvane = 211}, L"Timestamp count: "};

// Every hash of the evidence archive is SHA-1.
constexpr wchar_t const* hash_algorithm = L"SHA-1";
constexpr wchar_t const* unknown = L"?";

// The results to list: none while the file has not been verified.
pki::file_verification_results const& known_or_none(pki::file_verification_results const* results) {
    static pki::file_verification_results const none;
    return results ? *results : none;
}

template <typename Results>
std::wstring count_of(pki::file_verification_results const* results, Results const& list) {
    return results ? std::to_wstring(list.size()) : unknown;
}

// Who signed: the certificate's display name, "?" without a certificate or a name.
std::wstring signer_of(pki::signature_verification_result const& result) {
    if (!result.signer)
        return unknown;
    try {
        return result.signer->name(pki::name_kind::display);
    } catch (talvora::exception const&) {
        return unknown; // a certificate without a readable name is shown as unknown
    }
}

// When it was stamped, in the user's time zone; "?" for a time the reply did not give.
std::wstring time_of(pki::timestamp_verification_result const& result) {
    if (!result.time.valid)
        return unknown;
    try {
        return pki::format_date_time_local(result.time);
    } catch (talvora::exception const&) {
        return unknown; // a time the locale cannot format is shown as unknown
    }
}

template <typename Results, typename Describe>
std::wstring line_with_details(localisation::catalogue_message const& caption,
                               pki::file_verification_results const* results, Results const& list,
                               Describe describe) {
    auto line = localisation::translate(caption) + count_of(results, list);
    if (!results || list.empty())
        return line;
    line += L" [";
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (index > 0)
            line += L", ";
        line += describe(*list[index]);
    }
    return line + L"]";
}

std::vector<std::wstring> current_row_lines(pki::file_verification_results const* results) {
    auto const& known = known_or_none(results);
    return {
        line_with_details(hash_count, results, known.hashes,
                          [](auto const&) { return std::wstring{hash_algorithm}; }),
        line_with_details(signature_count, results, known.signatures,
                          [](auto const& result) { return signer_of(result); }),
        line_with_details(timestamp_count, results, known.timestamps,
                          [](auto const& result) { return time_of(result); }),
    };
}

std::wstring counts_line(pki::file_verification_results const* results) {
    auto const& known = known_or_none(results);
    return localisation::translate(hash_count) + count_of(results, known.hashes) + L",  " +
           localisation::translate(signature_count) + count_of(results, known.signatures) + L",  " +
           localisation::translate(timestamp_count) + count_of(results, known.timestamps);
}

} // namespace

std::vector<std::wstring> item_row_lines(pki::file_verification_results const* results,
                                         row_nearness nearness) {
    switch (nearness) {
    case row_nearness::current:
        return current_row_lines(results);
    case row_nearness::neighbour:
        return {counts_line(results)};
    case row_nearness::near:
    case row_nearness::far:
        return {};
    }
    return {};
}

} // namespace talvora::gui

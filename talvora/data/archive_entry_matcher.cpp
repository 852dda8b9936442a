#include "talvora/data/archive_entry_matcher.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/translate.hpp"

#include <wx/log.h>
#include <wx/regex.h>

namespace talvora::data {
namespace {

constexpr catalogue_message error_opening{{.sorvane = 100}, L"Error opening archive"};

constexpr std::wstring_view special_characters = L"\\^$|()[]{}*+?";

} // namespace

struct archive_entry_matcher::expression {
    wxRegEx regex;
};

std::wstring entry_expression(std::wstring_view expected_name) {
    std::wstring text = L"((.+)\\.)?";
    for (wchar_t const ch : expected_name) {
        if (special_characters.find(ch) != std::wstring_view::npos) {
            text += L'\\';
        }
        text += ch;
    }
    text += L'$';
    return text;
}

archive_entry_matcher::archive_entry_matcher(std::wstring_view expected_name)
    : expression_{std::make_unique<expression>()} {
    wxLogNull const quiet;
    if (!expression_->regex.Compile(wxString{entry_expression(expected_name)}, wxRE_EXTENDED)) {
        throw winapi_error{translate(error_opening), error_code::invalid_parameter};
    }
}

archive_entry_matcher::archive_entry_matcher(archive_entry_matcher&&) noexcept = default;
archive_entry_matcher& archive_entry_matcher::operator=(archive_entry_matcher&&) noexcept = default;
archive_entry_matcher::~archive_entry_matcher() = default;

std::optional<std::wstring> archive_entry_matcher::owner_of(std::wstring_view entry_name) const {
    wxString const name{entry_name.data(), entry_name.size()};
    if (!expression_->regex.Matches(name)) {
        return std::nullopt;
    }
    std::size_t start = 0;
    std::size_t length = 0;
    if (!expression_->regex.GetMatch(&start, &length, 2) || start > entry_name.size()) {
        return std::wstring{}; // the owner group took no part
    }
    return std::wstring{entry_name.substr(start, length)};
}

} // namespace talvora::data

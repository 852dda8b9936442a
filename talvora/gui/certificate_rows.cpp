/*
 * Turns certificates into the cells of the pick dialog's list. The column table gives each header
 * and starting width, and cell_text maps a column number to one fact of a certificate.
 * certificate_rows keeps each cell's text after it is first asked for. row_with_hash searches the
 * hash column through that same cache, so looking for a pre-selected row fills the hash cells of
 * every row it passes.
 */
#include "talvora/gui/certificate_rows.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/timestamp.hpp"
#include "talvora/pki/utils/hash_string.hpp"

#include <chrono>
#include <cwchar>

namespace talvora::gui {

namespace {

constexpr localisation::catalogue_message display_name_header{{.sorvane = 246}, L"Display name"};
constexpr localisation::catalogue_message email_header{{.sorvane = 247}, L"E-Mail"};
constexpr localisation::catalogue_message issuer_header{{.sorvane = 248}, L"Issuer name"};
constexpr localisation::catalogue_message not_before_date_header{{.sorvane = 249}, L"Not before"};
constexpr localisation::catalogue_message not_after_date_header{{.sorvane = 250}, L"Not after"};
constexpr localisation::catalogue_message not_before_time_header{{.sorvane = 251}, L"Not before"};
constexpr localisation::catalogue_message not_after_time_header{{.sorvane = 252}, L"Not after"};
constexpr localisation::catalogue_message key_id_header{{.sorvane = 253}, L"Key ID"};
constexpr localisation::catalogue_message hash_header{{.sorvane = 254}, L"Hash"};
constexpr localisation::catalogue_message friendly_name_header{{.sorvane = 255}, L"Friendly name"};
constexpr localisation::catalogue_message upn_header{{.sorvane = 256}, L"UPN"};
constexpr localisation::catalogue_message rdn_header{{.sorvane = 257}, L"RDN"};
constexpr localisation::catalogue_message provider_header{{.sorvane = 258}, L"CSP"};
constexpr localisation::catalogue_message card_reader_header{{.sorvane = 259}, L"Card Reader"};

} // namespace

// The order of these entries must match the case numbers of cell_text and hash_column; entry 8 is
// the hash header.
std::array<certificate_column, certificate_column_count> const certificate_columns{{
    {display_name_header, 120},
    {email_header, 180},
    {issuer_header, 80},
    {not_before_date_header, 150},
    {not_after_date_header, 150},
    {not_before_time_header, 180},
    {not_after_time_header, 180},
    {key_id_header, 150},
    {hash_header, 150},
    {friendly_name_header, 200},
    {upn_header, 120},
    {rdn_header, 250},
    {provider_header, 250},
    {card_reader_header, 250},
}};

namespace {

// "yyyy-MM-dd" in UTC.
std::wstring date_of(pki::time_point when) {
    // A floor rather than a truncating cast, so a time before the epoch still falls on its own day
    // rather than on the next one.
    std::chrono::year_month_day const day{std::chrono::floor<std::chrono::days>(when)};
    // "yyyy-MM-dd" needs ten characters plus the terminator; the buffer leaves room for a year
    // wider than four digits.
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

// The full date and time in the user's locale and time zone.
std::wstring date_and_time_of(pki::time_point when) {
    return pki::format_date_time_local(pki::make_timestamp_time(when));
}

// Column numbers follow certificate_columns; a number past the last column gives empty text rather
// than an error.
std::wstring cell_text(pki::certificate const& cert, std::size_t column, bool with_provider) {
    switch (column) {
    case 0:
        return cert.name(pki::name_kind::display);
    case 1:
        return cert.name(pki::name_kind::email);
    case 2:
        return cert.name(pki::name_kind::issuer);
    case 3:
        return date_of(cert.not_before());
    case 4:
        return date_of(cert.not_after());
    case 5:
        return date_and_time_of(cert.not_before());
    case 6:
        return date_and_time_of(cert.not_after());
    case 7:
        return cert.property_hex(pki::key_identifier_prop_id);
    case 8:
        return cert.thumbprint();
    case 9:
        return cert.name(pki::name_kind::friendly);
    case 10:
        return cert.name(pki::name_kind::upn);
    case 11:
        return cert.name(pki::name_kind::rdn);
    case 12:
        // Without with_provider both provider columns give empty text, so no provider lookup is
        // made for them.
        return with_provider ? cert.provider_info(pki::pp_name) : std::wstring{};
    case 13:
        return with_provider ? cert.provider_info(pki::pp_smartcard_reader) : std::wstring{};
    default:
        return {};
    }
}

} // namespace

certificate_rows::certificate_rows(std::vector<pki::certificate> certificates, bool with_provider)
    : certificates_{std::move(certificates)}, with_provider_{with_provider} {}

std::wstring const& certificate_rows::cell(std::size_t row, std::size_t column) const {
    auto const key = std::pair{row, column};
    // std::map never moves its elements on insert, so a reference handed out for an earlier cell
    // stays valid while the rows live.
    if (auto const found = cells_.find(key); found != cells_.end())
        return found->second;
    std::wstring text;
    try {
        // A bad row makes at throw std::out_of_range, which is not a talvora::exception, so that
        // error leaves this method.
        text = cell_text(certificates_.at(row), column, with_provider_);
    } catch (talvora::exception const&) {
        // A fact the certificate or its key cannot give leaves its cell empty; the other
        // cells still help the user choose.
    }
    // An empty text from a failed fact is cached too, so that fact is asked for only once.
    return cells_.emplace(key, std::move(text)).first->second;
}

std::optional<std::size_t> certificate_rows::row_with_hash(std::wstring_view hash) const {
    // An empty hash matches no row and touches no cell.
    if (hash.empty())
        return std::nullopt;
    // A linear scan that returns the first match: if rows 2 and 5 share a hash, row 2 is given.
    for (std::size_t row = 0; row < size(); ++row)
        if (pki::hash_strings_match(cell(row, hash_column), hash))
            return row;
    return std::nullopt;
}

} // namespace talvora::gui

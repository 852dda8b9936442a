#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/certificate.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora::gui {

// A column of the certificate list: its header and its width in pixels when the list opens.
struct certificate_column {
    localisation::catalogue_message header;
    int width;
};

// Display name, e-mail, issuer, validity as dates and as full times, key identifier, hash,
// friendly name, user principal name, distinguished name, the key's provider and card reader.
inline constexpr std::size_t certificate_column_count = 14;
extern std::array<certificate_column, certificate_column_count> const certificate_columns;

// The column whose text is a certificate's hash, the text kept as a pre-selected hash.
inline constexpr std::size_t hash_column = 8;

// The certificates the pick dialog lists, with the text of each cell made when it is first
// shown and kept. The provider and card reader columns are filled only `with_provider`,
// since finding them may reach a token.
class certificate_rows {
public:
    certificate_rows(std::vector<pki::certificate> certificates, bool with_provider);

    std::size_t size() const noexcept { return certificates_.size(); }
    pki::certificate const& certificate(std::size_t row) const { return certificates_.at(row); }
    std::wstring const& cell(std::size_t row, std::size_t column) const;

    // The row whose hash is `hash`, letter case aside; none for an empty hash.
    std::optional<std::size_t> row_with_hash(std::wstring_view hash) const;

private:
    std::vector<pki::certificate> certificates_;
    bool with_provider_;
    mutable std::map<std::pair<std::size_t, std::size_t>, std::wstring> cells_;
};

} // namespace talvora::gui

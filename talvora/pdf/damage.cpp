/*
 * Builds and throws the errors the PDF reader raises for damaged or encrypted input. Each damage
 * raiser translates a fixed headline and a details template, fills the template's placeholders
 * with the translated `what` and an offset or object id, and throws winapi_error with code
 * invalid_data and the caller's source location. raise_unending_object reuses raise_damaged with
 * its own message.
 */
#include "talvora/pdf/damage.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pdf/parse_window.hpp"

namespace talvora::pdf {
namespace {

constexpr localisation::catalogue_message damaged_file{
    localisation::uncatalogued, L"The PDF file is damaged; it cannot be signed safely"};
// A template whose %WHAT% and %OFFSET% are filled after translation, so a translation may place
// them anywhere in its text.
constexpr localisation::catalogue_message at_offset{localisation::uncatalogued,
                                                    L"%WHAT% (at byte %OFFSET%)"};
constexpr localisation::catalogue_message of_object{localisation::uncatalogued,
                                                    L"%WHAT% (object %OBJECT%)"};
constexpr localisation::catalogue_message encrypted_file{
    localisation::uncatalogued,
    L"The PDF file is encrypted (/Encrypt); encrypted PDF files cannot be signed"};

constexpr localisation::catalogue_message unending_object{
    localisation::uncatalogued, L"An object that does not end, or is too large to read"};

// Only the first occurrence is replaced; a template without the placeholder is left as it is
// rather than failing.
void replace(std::wstring& text, std::wstring_view placeholder, std::wstring const& value) {
    if (auto const at = text.find(placeholder); at != std::wstring::npos) {
        text.replace(at, placeholder.size(), value);
    }
}

} // namespace

void raise_damaged(localisation::catalogue_message const& what, std::uint64_t offset,
                   std::source_location where) {
    std::wstring details = localisation::translate(at_offset);
    replace(details, L"%WHAT%", localisation::translate(what));
    // The offset is written in decimal: with what "Bad token" and offset 1024 the details read
    // "Bad token (at byte 1024)".
    replace(details, L"%OFFSET%", std::to_wstring(offset));
    throw winapi_error{localisation::translate(damaged_file), std::move(details),
                       error_code::invalid_data, where};
}

void raise_damaged_object(localisation::catalogue_message const& what, object_id id,
                          std::source_location where) {
    std::wstring details = localisation::translate(of_object);
    replace(details, L"%WHAT%", localisation::translate(what));
    // The object is shown as number then generation, for example "(object 12 0)".
    replace(details, L"%OBJECT%",
            std::to_wstring(id.number) + L" " + std::to_wstring(id.generation));
    throw winapi_error{localisation::translate(damaged_file), std::move(details),
                       error_code::invalid_data, where};
}

void raise_encrypted(std::source_location where) {
    // Unlike the damage raisers, this carries no details text, only the headline.
    throw winapi_error{localisation::translate(encrypted_file), error_code::not_supported, where};
}

void raise_unending_object(std::uint64_t offset) {
    // The default argument is evaluated here, so the recorded location is this line rather than
    // the caller's.
    raise_damaged(unending_object, offset);
}

} // namespace talvora::pdf

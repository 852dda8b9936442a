/*
 * Decides how a file is imported from its extension, checks the new key passphrase typed twice,
 * and hands the file to the core import function for its kind. It returns the display names of
 * what was imported. Secrets arrive as secret buffers and are passed on as views.
 */
#include "talvora/gui/certificate_import.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/cert_store.hpp"

#include <algorithm>

namespace talvora::gui {
namespace {

constexpr localisation::catalogue_message passphrase_empty{
    localisation::uncatalogued, L"Enter a new passphrase for the private key."};
constexpr localisation::catalogue_message passphrases_differ{
    localisation::uncatalogued, L"The two passphrases are not the same."};

bool has_extension(std::filesystem::path const& file, std::initializer_list<char const*> names) {
    auto extension = file.extension().string();
    // Only ASCII letters are lowered, so ".PFX" and ".Pfx" match ".pfx" whatever the locale.
    std::ranges::transform(extension, extension.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    // extension() keeps the leading dot, so the names compared include it. A file without an
    // extension matches none of them.
    return std::ranges::any_of(names, [&extension](char const* name) { return extension == name; });
}

} // namespace

import_kind import_kind_of(std::filesystem::path const& file) {
    if (has_extension(file, {".p12", ".pfx"}))
        return import_kind::pkcs12;
    if (has_extension(file, {".crl"}))
        return import_kind::revocation_list;
    // Anything unrecognised, including a file with no extension, is tried as certificates.
    return import_kind::certificates;
}

std::optional<std::wstring> new_passphrase_problem(utils::secret_buffer const& passphrase,
                                                   utils::secret_buffer const& confirmation) {
    // Emptiness is checked first, so an empty passphrase reports that problem even when the
    // confirmation differs.
    if (passphrase.empty())
        return localisation::translate(passphrase_empty);
    if (passphrase.view() != confirmation.view())
        return localisation::translate(passphrases_differ);
    return std::nullopt;
}

std::vector<std::wstring> import_file(std::filesystem::path const& file, import_kind kind,
                                      std::wstring const& store,
                                      utils::secret_buffer const& password,
                                      utils::secret_buffer const& key_passphrase) {
    std::vector<std::wstring> imported;
    switch (kind) {
    case import_kind::pkcs12:
        imported.push_back(pki::import_pkcs12(file, password.view(), key_passphrase.view())
                               .name(pki::name_kind::display));
        break;
    case import_kind::revocation_list:
        // A revocation list adds no names, so the returned list stays empty.
        pki::import_crl_file(file);
        break;
    case import_kind::certificates:
        for (auto const& cert :
             pki::import_certificate_file(pki::cert_store::open_system(store), file))
            imported.push_back(cert.name(pki::name_kind::display));
        break;
    }
    return imported;
}

} // namespace talvora::gui

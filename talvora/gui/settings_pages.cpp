/*
 * Moves the settings of the General, Digital signing and Timestamping pages between the registry
 * settings and plain page structs. Each page's read() captures current values, the dialog edits
 * the struct, and apply() writes the values back. The certificate hashes go through pending_hash,
 * which records whether the user picked or cleared one, so an untouched hash is never rewritten.
 * general_page::apply also reports whether the language changed.
 */
#include "talvora/gui/settings_pages.hpp"

#include "talvora/translation/language_choices.hpp"

namespace talvora::gui {

general_page general_page::read(registry::sorvane_settings const& settings,
                                translation::translator_registry const& languages) {
    // The values follow the struct's field order: language, multiple instances, then the close
    // query.
    return {languages.target_language(), settings.allow_multiple_instances(),
            settings.do_app_close_query()};
}

bool general_page::apply(registry::sorvane_settings const& settings,
                         translation::translator_registry const& languages) const {
    bool const language_changed =
        translation::apply_language_choice(lang_code, settings, languages);
    settings.set_allow_multiple_instances(allow_multiple_instances);
    settings.set_do_app_close_query(do_app_close_query);
    return language_changed;
}

void pending_hash::preselect(std::wstring picked) {
    hash = std::move(picked);
    // Marks a change even when the picked hash equals the stored one, so it is written again.
    changed = true;
}

void pending_hash::clear() {
    hash.clear();
    // An empty hash with changed set makes apply() clear the stored preselection.
    changed = true;
}

signing_page signing_page::read(registry::sorvane_settings const& settings) {
    return {settings.use_signer_plugins(),
            settings.do_sign_metadata(),
            {settings.preselected_cert_hash(), false}};
}

void signing_page::apply(registry::sorvane_settings const& settings) const {
    settings.set_use_signer_plugins(use_signer_plugins);
    settings.set_do_sign_metadata(sign_metadata);
    if (!signer.changed)
        return;
    // An empty hash means the preselection was cleared, so the stored hash is removed rather than
    // set to empty.
    if (signer.preselected())
        settings.set_preselected_cert_hash(signer.hash);
    else
        settings.clear_preselected_cert_hash();
}

timestamping_page timestamping_page::read(registry::sorvane_settings const& settings) {
    return {settings.timestamping_enabled(),
            settings.tsa_url(),
            {settings.preselected_auth_cert_hash(), false}};
}

void timestamping_page::apply(registry::sorvane_settings const& settings) const {
    settings.set_timestamping_enabled(timestamping_enabled);
    settings.set_tsa_url(tsa_url);
    // An untouched authentication hash is left as it is in the settings.
    if (!authentication.changed)
        return;
    if (authentication.preselected())
        settings.set_preselected_auth_cert_hash(authentication.hash);
    else
        settings.clear_preselected_auth_cert_hash();
}

} // namespace talvora::gui

#pragma once

#include "talvora/registry/settings.hpp"
#include "talvora/translation/translator_registry.hpp"

#include <string>

namespace talvora::gui {

// The three settings pages of the signer-and-timestamper that hold settings: each reads its
// settings when made and writes them when applied. All three are applied on OK, in order.

// General: the target language and the two start-up and closing choices. The language
// shown and compared is the one `languages` translates into, which a running program keeps.
struct general_page {
    std::wstring lang_code;
    bool allow_multiple_instances = false;
    bool do_app_close_query = false;

    static general_page read(registry::sorvane_settings const& settings,
                             translation::translator_registry const& languages);
    // Writes the language only when it differs from the current target language; returns
    // whether it did, which needs a restart.
    bool apply(registry::sorvane_settings const& settings,
               translation::translator_registry const& languages) const;
};

// A certificate hash the user may pre-select or clear on a page; written only when changed.
struct pending_hash {
    std::wstring hash;
    bool changed = false;

    void preselect(std::wstring picked);
    void clear();
    bool preselected() const noexcept { return !hash.empty(); }
};

// Digital signing: signer plug-ins, metadata and the pre-selected signer certificate.
struct signing_page {
    bool use_signer_plugins = false;
    registry::metadata_decision sign_metadata = registry::metadata_decision::ask;
    pending_hash signer;

    static signing_page read(registry::sorvane_settings const& settings);
    void apply(registry::sorvane_settings const& settings) const;
};

// Timestamping: whether signatures are timestamped, the authority's address and the
// pre-selected certificate for the authority's authentication.
struct timestamping_page {
    bool timestamping_enabled = false;
    std::wstring tsa_url;
    pending_hash authentication;

    static timestamping_page read(registry::sorvane_settings const& settings);
    void apply(registry::sorvane_settings const& settings) const;
};

} // namespace talvora::gui

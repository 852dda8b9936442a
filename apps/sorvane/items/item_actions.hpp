#pragma once

#include "apps/sorvane/items/file_processor.hpp"
#include "apps/sorvane/items/item_list.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/csp.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::sorvane {

// The title of an action: its progress dialog's and its error boxes'.
std::wstring action_title(action what);

// The actions on the items of a list: each gathers what its operation needs on the main
// thread (questions, metadata, certificates), runs it over every item in list order, and,
// when it changed archives, verifies every item again so that the list shows their state.
class item_actions {
public:
    item_actions(wxWindow& list, list_context const& context, item_vector const& items)
        : list_{list}, context_{context}, items_{items} {}

    // Does nothing on an empty list.
    void run(action what);

    void hash();
    void sign();
    void timestamp();
    void sign_and_timestamp();
    void merge();
    void verify();
    void hash_strings(pki::hash_algorithm algorithm);

private:
    bool process(action what, std::wstring_view icon_name, item_work const& work);
    bool with_metadata(localisation::catalogue_message const& question) const;
    pki::certificate signer_certificate() const;
    std::optional<pki::certificate> preselected_client_certificate() const;

    wxWindow& list_;
    list_context const& context_;
    item_vector const& items_;
};

} // namespace talvora::sorvane

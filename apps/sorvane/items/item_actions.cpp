/*
 * Implements each action on a list's items. On the main thread it asks the questions, reads the
 * settings and picks certificates, then wraps an operation in an item_work and hands it to
 * process_items with the action's title and icon. grouped_work, signing_work and immediate_work
 * differ in whether the operation gets a finish step and a begin step. The operations are locals
 * captured by reference, which holds because process_items returns only after its worker has
 * ended. Hashing, signing and timestamping end with verify, which stores fresh results in every
 * item and repaints the list.
 */
#include "apps/sorvane/items/item_actions.hpp"

#include "apps/sorvane/items/metadata_choice.hpp"
#include "talvora/gui/file_count_text.hpp"
#include "talvora/gui/hash_match_dialog.hpp"
#include "talvora/gui/image_store.hpp"
#include "talvora/gui/main_thread_call.hpp"
#include "talvora/gui/message_boxes.hpp"
#include "talvora/gui/metadata_dialog.hpp"
#include "talvora/gui/multi_file_picker_dialog.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/client_certificate_getter.hpp"
#include "talvora/pki/utils/archive_hasher.hpp"
#include "talvora/pki/utils/archive_signer.hpp"
#include "talvora/pki/utils/archive_timestamper.hpp"
#include "talvora/pki/utils/file_verifier.hpp"
#include "talvora/pki/utils/hash_string.hpp"
#include "talvora/pki/utils/merge.hpp"
#include "talvora/pki/utils/metadata_getters.hpp"
#include "talvora/plugins/pluggable_signer.hpp"
#include "talvora/plugins/signer_plugin.hpp"

#include <wx/window.h>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;
using localisation::translate;

constexpr catalogue_message hashing_title{{.sorvane = 197}, L"Hashing files"};
constexpr catalogue_message signing_title{{.sorvane = 199}, L"Signing files"};
constexpr catalogue_message timestamping_title{{.sorvane = 200}, L"Timestamping files"};
constexpr catalogue_message signing_and_timestamping_title{{.sorvane = 201},
                                                           L"Signing and timestamping files"};
constexpr catalogue_message merging_title{{.sorvane = 202}, L"Signature and timestamp merging"};
constexpr catalogue_message verifying_title{{.sorvane = 204},
                                            L"Verifying file signatures and timestamps"};
constexpr catalogue_message hash_strings_title{{.sorvane = 195}, L"Hashing files"};

constexpr catalogue_message add_metadata_title{{.sorvane = 193}, L"Add metadata"};
constexpr catalogue_message metadata_for_hashes{{.sorvane = 194},
                                                L"Do you want to add metadata to the hash(es) ?"};
constexpr catalogue_message metadata_for_signatures{
    {.sorvane = 198}, L"Do you want to add metadata to the signature(s) ?"};
constexpr catalogue_message merge_question{
    {.sorvane = 203},
    L"Do you really want to merge signatures and timestamps for %FILECOUNT% files ?"};

// A merge of this many items or more asks first.
constexpr std::size_t merge_question_threshold = 5;

// Work whose archives are put in place at the end of the batch.
template <typename Operation>
item_work grouped_work(Operation const& operation) {
    return {[&operation](item_info& item) { operation(item.path()); },
            [&operation] { operation.finish(); }};
}

// Grouped work whose signatures are made ahead, on every processor, while the archives are
// written in list order.
template <typename Operation>
item_work signing_work(Operation& operation) {
    auto work = grouped_work(operation);
    // sign_ahead receives every item's path on the worker thread, before the first item runs.
    work.begin = [&operation](std::vector<std::filesystem::path> documents) {
        operation.sign_ahead(std::move(documents));
    };
    return work;
}

// Work whose archives are in place when each call returns.
template <typename Operation>
item_work immediate_work(Operation& operation) {
    // There is no finish step, so each call must leave its archive in place.
    return {[&operation](item_info& item) { operation(item.path()); }, {}};
}

std::optional<pki::certificate> preselected(pki::cert_store const& store,
                                            std::wstring const& thumbprint) {
    // An empty thumbprint setting means no preselection. A non-empty one is looked up in the
    // store, and whatever find returns is passed on.
    if (thumbprint.empty())
        return std::nullopt;
    return store.find(thumbprint);
}

// The metadata of a batch, asked for once; none when the user declines to fill it in.
octet_buffer batch_metadata(wxWindow& parent) {
    auto const document = gui::ask_metadata(&parent);
    // Declining gives an empty buffer, which is still handed to the shared metadata getter.
    return document ? document->save() : octet_buffer{};
}

} // namespace

std::wstring action_title(action what) {
    switch (what) {
    case action::hash:
        return translate(hashing_title);
    case action::sign:
        return translate(signing_title);
    case action::timestamp:
        return translate(timestamping_title);
    case action::sign_and_timestamp:
        return translate(signing_and_timestamping_title);
    case action::merge:
        return translate(merging_title);
    case action::verify:
        return translate(verifying_title);
    case action::hash_strings_md5:
    // Both hash-string variants share one title.
    case action::hash_strings_sha1:
        return translate(hash_strings_title);
    }
    // This is reached only for a value outside the listed enumerators, and it gives an empty
    // title.
    return {};
}

void item_actions::run(action what) {
    // This returns before any question or certificate prompt when there are no items.
    if (items_.empty())
        return;
    switch (what) {
    case action::hash:
        return hash();
    case action::sign:
        return sign();
    case action::timestamp:
        return timestamp();
    case action::sign_and_timestamp:
        return sign_and_timestamp();
    case action::merge:
        return merge();
    case action::verify:
        return verify();
    case action::hash_strings_md5:
        return hash_strings(pki::hash_algorithm::md5);
    case action::hash_strings_sha1:
        return hash_strings(pki::hash_algorithm::sha1);
    }
}

bool item_actions::process(action what, std::wstring_view icon_name, item_work const& work) {
    // The icon is looked up by name in the shared image store, and the items run in list order.
    return process_items(&list_, action_title(what), context_.images.get(icon_name), items_, work);
}

bool item_actions::with_metadata(catalogue_message const& question) const {
    // The question is passed as a callable, so the user is asked only if wants_metadata calls it.
    return wants_metadata(context_.settings.do_sign_metadata(), [&] {
        return gui::ask_yes_no(&list_, translate(question), translate(add_metadata_title));
    });
}

pki::certificate item_actions::signer_certificate() const {
    auto const store = pki::cert_store::open_system(L"My");
    // A thumbprint preselected in the settings wins. Without one, or when the store does not hold
    // it, the user picks from the personal store for signing.
    if (auto found = preselected(store, context_.settings.preselected_cert_hash()))
        return *std::move(found);
    return pki::select_from(store, {.purpose = translate(signing_title)});
}

std::optional<pki::certificate> item_actions::preselected_client_certificate() const {
    auto const store = pki::cert_store::open_system(L"My");
    // The authentication thumbprint is tried first and the signing thumbprint second. When neither
    // finds a certificate, the result is empty and the caller decides what to do.
    if (auto found = preselected(store, context_.settings.preselected_auth_cert_hash()))
        return found;
    return preselected(store, context_.settings.preselected_cert_hash());
}

void item_actions::hash() {
    // This is asked before the context is acquired, so any metadata dialog comes before hashing
    // starts.
    auto const metadata = with_metadata(metadata_for_hashes);
    auto const context = pki::acquire();
    if (metadata) {
        // The two branches differ only in the metadata getter's type. The metadata is asked for
        // once and shared by every archive in the batch.
        pki::archive_hasher_templ const operation{
            context, pki::shared_metadata_getter{batch_metadata(list_)}};
        process(action::hash, L"hash", grouped_work(operation));
    } else {
        pki::archive_hasher_templ<pki::empty_metadata_getter> const operation{context};
        process(action::hash, L"hash", grouped_work(operation));
    }
    // verify runs whatever process returned, so items done before an error or cancel show their
    // new state too.
    verify();
}

void item_actions::sign() {
    if (context_.settings.use_signer_plugins()) {
        // The plugin path asks no metadata question and has no finish step: each sign call
        // completes its item.
        plugins::pluggable_signer signer{plugins::signer_plugin::load_all()};
        process(action::sign, L"signature",
                {[&signer](item_info& item) { signer.sign(item.path()); }, {}});
    } else if (with_metadata(metadata_for_signatures)) {
        pki::archive_signer_templ operation{signer_certificate(),
                                            pki::shared_metadata_getter{batch_metadata(list_)}};
        process(action::sign, L"signature", signing_work(operation));
    } else {
        pki::archive_signer_templ<pki::empty_metadata_getter> operation{signer_certificate()};
        process(action::sign, L"signature", signing_work(operation));
    }
    verify();
}

void item_actions::timestamp() {
    auto client = preselected_client_certificate();
    // With no preselected certificate, the user picks one for client authentication before any
    // work starts.
    if (!client)
        client = pki::select_from(pki::cert_store::open_system(L"My"),
                                  {.purpose = translate(pki::client_authentication_purpose)});
    pki::archive_timestamper operation{context_.settings.tsa_url(), std::move(client)};
    process(action::timestamp, L"timestamp", immediate_work(operation));
    verify();
}

void item_actions::sign_and_timestamp() {
    auto const metadata = with_metadata(metadata_for_signatures);
    auto const signer = signer_certificate();
    // The signer's certificate is the client certificate of last resort: no second pick.
    auto const client = preselected_client_certificate().value_or(signer);
    auto const url = context_.settings.tsa_url();
    if (metadata) {
        pki::archive_signer_and_timestamper_templ operation{
            signer, pki::shared_metadata_getter{batch_metadata(list_)}, url, client};
        process(action::sign_and_timestamp, L"signstamp", immediate_work(operation));
    } else {
        pki::archive_signer_and_timestamper_templ operation{signer, pki::empty_metadata_getter{},
                                                            url, client};
        process(action::sign_and_timestamp, L"signstamp", immediate_work(operation));
    }
    verify();
}

void item_actions::merge() {
    // For example, four items merge without asking. Five or more show the question with the file
    // count, and answering no ends the action before any work.
    if (items_.size() >= merge_question_threshold &&
        !gui::ask_yes_no(&list_, gui::with_file_count(translate(merge_question), items_.size()),
                         translate(merging_title)))
        return;
    process(action::merge, L"merge",
            {[this](item_info& item) {
                 auto const target = item.path();
                 // The source picker is a dialog and is run on the main thread. The merge itself
                 // happens inside the picker's callback, with the sources chosen for this item's
                 // path as target.
                 gui::on_main_thread([&] {
                     gui::pick_merge_sources(
                         &list_, [&](auto const& sources) { pki::merge_to(target, sources); });
                 });
             },
             {}});
}

void item_actions::verify() {
    auto const verifier = pki::make_file_verifier();
    process(action::verify, L"verify",
            {[&verifier](item_info& item) {
                 pki::file_verification_results results;
                 verifier(item.path(), results, true);
                 // set_results replaces the item's results under its lock, so the list can read
                 // them from the main thread meanwhile.
                 item.set_results(std::move(results));
             },
             {}});
    // The list is repainted once after the run, so the rows show the stored results.
    list_.Refresh();
}

void item_actions::hash_strings(pki::hash_algorithm algorithm) {
    auto const context = pki::acquire();
    std::vector<std::wstring> paths;
    std::vector<std::wstring> hashes;
    // Both algorithms run under the hash_strings_sha1 title and the hash icon, which action_title
    // maps to the same text as MD5.
    process(action::hash_strings_sha1, L"hash",
            {[&](item_info& item) {
                 hashes.push_back(pki::hash_string(context, algorithm, item.path()));
                 paths.push_back(item.path().wstring());
             },
             {}});
    // After an error or cancel, the vectors hold the items done so far, and those are still shown.
    // Nothing is shown when no item was hashed.
    if (!hashes.empty() && hashes.size() == paths.size())
        gui::show_hash_match(&list_, std::move(paths), std::move(hashes));
}

} // namespace talvora::sorvane

/*
 * Signs plug-in files for approval with a certificate the user picks from the "My" store. The
 * constructor opens the store, asks for the certificate and takes its key context once, and every
 * sign call reuses that context. sign hashes the file, signs the hash, and writes the result
 * through a replacement file that takes effect only on commit.
 */
#include "talvora/plugins/approval_signer.hpp"

#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/data/replacement_file.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/utils/document_hash.hpp"

namespace talvora::plugins {
namespace {

constexpr localisation::catalogue_message error_opening{{.sorvane = 85, .dormisk = 158},
                                                        L"Error opening file"};
constexpr localisation::catalogue_message plugin_approval{localisation::uncatalogued,
                                                          L"Approval of plug-in files"};

} // namespace

// Members are initialised in declaration order, which this chain needs: certificate_ comes from
// store_, and context_ from certificate_.
approval_signer::approval_signer()
    : store_{pki::cert_store::open_system(L"My")},
      certificate_{pki::select_from(store_, {.purpose = localisation::translate(plugin_approval)})},
      context_{certificate_.context(false, false)} {}

void approval_signer::sign(std::filesystem::path const& file) const {
    auto const signature = pki::sign(pki::hash_document(context_, pki::hash_algorithm::sha1, file));
    data::replacement_file approval{pki::publisher_auth::signature_file(file), error_opening};
    // Writes an empty first part, then the signature. Because commit comes last, nothing replaces
    // the approval file if an earlier step raises.
    data::write_length_prefixed_pair(
        [&approval](std::span<std::uint8_t const> bytes) { approval.write(bytes); }, {},
        signature.span());
    approval.commit();
}

} // namespace talvora::plugins

// A key file of the "My" store is read whenever a signature is made. Whatever the file
// holds, unlocking it with the passphrase must give a key or be refused with our error, and
// an unlocked key must sign (or refuse to) and export its public half without any other
// failure. The store lives in a private folder for the whole run.

#include "fuzz_support.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pki/csp.hpp"
#include "talvora/pki/private_keys.hpp"

#include <memory>

namespace pki = talvora::pki;
using talvora::fuzz::completes;
using talvora::fuzz::require;

namespace {

// The passphrase the seeds are encrypted with.
constexpr std::string_view passphrase = "fuzz passphrase";
constexpr std::wstring_view thumbprint = L"00112233445566778899AABBCCDDEEFF00112233";
constexpr talvora::localisation::catalogue_message unlock_failure{
    talvora::localisation::uncatalogued, L"Error unlocking the fuzzed key"};

void use(std::shared_ptr<EVP_PKEY const> key) {
    pki::csp const context{std::make_shared<pki::provider const>(
        pki::provider{std::wstring{pki::software_provider_name}, {}, std::move(key)})};
    auto const hash = pki::sha1_hash(context);
    pki::add(hash, std::span{reinterpret_cast<std::uint8_t const*>(passphrase.data()),
                             passphrase.size()});
    talvora::octet_buffer signature;
    talvora::octet_buffer public_key;
    if (completes([&] { signature = pki::sign(hash); }) &&
        completes([&] { public_key = pki::export_public_key(context); })) {
        completes([&] { (void)pki::verify(hash, public_key.span(), signature.span()); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    talvora::fuzz::store_scratch_folder("");
    auto const file = pki::private_keys::file_for(thumbprint);
    std::filesystem::create_directories(file.parent_path());
    talvora::fuzz::write_file(file, {data, size});

    std::shared_ptr<EVP_PKEY const> key;
    if (completes(
            [&] { key = pki::private_keys::unlock(thumbprint, passphrase, unlock_failure); })) {
        require(key != nullptr, "an unlocked key is a key");
        use(std::move(key));
    }
    return 0;
}

// Users import certificate files, revocation lists and PKCS#12 bundles they were sent. Any
// bytes given to each of the three imports must be imported or refused with our error;
// what was imported must be in its store, and everything the stores then hold must show
// (names, properties, usages, validity, revocation status) without any other failure.
// The stores live in a private folder for the whole run.

#include "fuzz_support.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/private_keys.hpp"
#include "talvora/pki/store_folders.hpp"

#include <chrono>
#include <vector>

namespace pki = talvora::pki;
using talvora::fuzz::completes;
using talvora::fuzz::require;

namespace {

// The password of the PKCS#12 seeds, and the passphrase their keys are stored under.
constexpr std::string_view pkcs12_password = "fuzz";
constexpr std::string_view key_passphrase = "fuzz key passphrase";

// A time inside the validity of the seeds' certificates and lists.
constexpr pki::time_point seed_time{std::chrono::sys_days{std::chrono::year{2030} / 1 / 1}};

void show(pki::certificate const& cert) {
    for (auto const kind : {pki::name_kind::display, pki::name_kind::email, pki::name_kind::issuer,
                            pki::name_kind::friendly, pki::name_kind::upn, pki::name_kind::rdn}) {
        completes([&] { (void)cert.name(kind); });
    }
    completes([&] { (void)cert.property_hex(pki::key_identifier_prop_id); });
    completes([&] { (void)cert.provider_info(pki::pp_name); });
    (void)cert.has_usage("1.3.6.1.5.5.7.3.8");
    completes([&] { (void)cert.not_before(); });
    completes([&] { (void)cert.not_after(); });
    (void)pki::status_text(cert.status_at(seed_time));
    (void)pki::status_text(
        cert.status_at(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
}

// A store's own folder, without the system's roots (the same for every input).
pki::cert_store folder_store(std::wstring const& name) {
    return pki::cert_store{std::make_shared<pki::store_location const>(
        pki::store_location{name, pki::store_folders::folder(name), false, {}})};
}

bool held_by(pki::cert_store const& store, pki::certificate const& cert) {
    return store.find(cert.thumbprint()).has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const& folder = talvora::fuzz::store_scratch_folder("");
    auto const file = folder.path() / "imported";
    talvora::fuzz::write_file(file, {data, size});

    auto const authorities = pki::cert_store::open_system(L"CA");
    std::vector<pki::certificate> imported;
    completes([&] { imported = pki::import_certificate_file(authorities, file); });
    for (auto const& cert : imported) {
        require(held_by(authorities, cert), "an imported certificate is in its store");
    }

    completes([&] { pki::import_crl_file(file); });

    completes([&] {
        auto const own = pki::import_pkcs12(file, pkcs12_password, key_passphrase);
        require(held_by(pki::cert_store::open_system(L"My"), own),
                "a PKCS#12 certificate is in \"My\"");
        require(pki::private_keys::exists(own.thumbprint()), "a PKCS#12 key is kept");
    });

    for (auto const* name : {L"My", L"ROOT", L"CA"}) {
        for (auto const& cert : folder_store(name).certificates()) {
            show(cert);
        }
    }
    return 0;
}

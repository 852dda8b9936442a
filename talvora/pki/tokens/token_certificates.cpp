#include "talvora/pki/tokens/token_certificates.hpp"

#include "talvora/error/exceptions.hpp"
#include "talvora/pki/tokens/token_session.hpp"

#include <array>
#include <chrono>
#include <mutex>

#include <openssl/x509v3.h>

namespace talvora::pki::tokens {
namespace {

constexpr localisation::catalogue_message error_reading_token{localisation::uncatalogued,
                                                              L"Error reading token"};

CK_OBJECT_CLASS certificate_class = CKO_CERTIFICATE;
CK_CERTIFICATE_TYPE x509_type = CKC_X_509;

std::vector<CK_SLOT_ID> slots_with_token(CK_FUNCTION_LIST& module) {
    CK_ULONG count = 0;
    if (module.C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0) {
        return {};
    }
    std::vector<CK_SLOT_ID> slots(count);
    if (module.C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) {
        return {};
    }
    slots.resize(count);
    return slots;
}

bool has_object(session const& open, CK_OBJECT_CLASS object_class, std::vector<std::uint8_t>& id) {
    std::array<CK_ATTRIBUTE, 2> match{{
        {CKA_CLASS, &object_class, sizeof object_class},
        {CKA_ID, id.data(), id.size()},
    }};
    return !open.find(match).empty();
}

bool has_any_private_key(session const& open) {
    CK_OBJECT_CLASS key_class = CKO_PRIVATE_KEY;
    std::array<CK_ATTRIBUTE, 1> match{{{CKA_CLASS, &key_class, sizeof key_class}}};
    return !open.find(match).empty();
}

// Whether the certificate's private key is on the token. While the token hides its private
// keys, a public key of the same identifier stands for it, and without one any certificate
// but an authority's (which the token keeps for building chains) may have its key there.
bool may_have_key(session const& open, bool keys_hidden, std::vector<std::uint8_t>& id,
                  certificate const& cert) {
    if (has_object(open, CKO_PRIVATE_KEY, id)) {
        return true;
    }
    return keys_hidden && (has_object(open, CKO_PUBLIC_KEY, id) ||
                           X509_check_ca(const_cast<X509*>(cert.x509())) == 0);
}

// The certificates of one token whose keys are there, or may be once the user logs in.
void append_token(module_set_holder const& modules, CK_FUNCTION_LIST* module, CK_SLOT_ID slot,
                  std::vector<token_certificate>& out) {
    CK_SLOT_INFO slot_info{};
    CK_TOKEN_INFO token_info{};
    if (module->C_GetSlotInfo(slot, &slot_info) != CKR_OK ||
        module->C_GetTokenInfo(slot, &token_info) != CKR_OK ||
        (token_info.flags & CKF_TOKEN_INITIALIZED) == 0) {
        return;
    }
    session const open{modules, module, slot, error_reading_token};
    bool const keys_hidden = (token_info.flags & CKF_LOGIN_REQUIRED) != 0 && !open.logged_in();
    if (!keys_hidden && !has_any_private_key(open)) {
        return; // a token of certificates only, such as the system's trust anchors
    }
    std::array<CK_ATTRIBUTE, 2> match{{
        {CKA_CLASS, &certificate_class, sizeof certificate_class},
        {CKA_CERTIFICATE_TYPE, &x509_type, sizeof x509_type},
    }};
    for (CK_OBJECT_HANDLE const object : open.find(match)) {
        auto id = open.attribute(object, CKA_ID);
        auto const der = open.attribute(object, CKA_VALUE);
        if (!id || id->empty() || !der) {
            continue;
        }
        try {
            auto cert = certificate::from_der(*der);
            if (may_have_key(open, keys_hidden, *id, cert)) {
                out.push_back({std::move(cert), padded_text(token_info.label),
                               padded_text(slot_info.slotDescription),
                               key_location{modules, module, slot, std::move(*id)}});
            }
        } catch (winapi_error const&) {
            // a damaged certificate object is left out like a damaged certificate file
        }
    }
}

std::vector<token_certificate> list_tokens() {
    std::vector<token_certificate> found;
    auto const modules = loaded_modules();
    for (CK_FUNCTION_LIST* const module : modules->modules()) {
        for (CK_SLOT_ID const slot : slots_with_token(*module)) {
            try {
                append_token(modules, module, slot, found);
            } catch (winapi_error const&) {
                // a token that cannot be opened (removed while listing) is left out
            }
        }
    }
    return found;
}

// The last listing, kept for a moment: every module and token is asked in turn, and a batch
// of verifications looks through the user's stores for every certificate it checks.
class recent_listing {
public:
    std::vector<token_certificate> get() {
        std::scoped_lock lock{mutex_};
        auto const now = std::chrono::steady_clock::now();
        if (!taken_ || now - *taken_ >= lifetime) {
            certificates_ = list_tokens();
            taken_ = now;
        }
        return certificates_;
    }

private:
    static constexpr std::chrono::seconds lifetime{2};
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> taken_;
    std::vector<token_certificate> certificates_;
};

} // namespace

std::vector<token_certificate> token_certificates() {
    static recent_listing listing;
    return listing.get();
}

std::optional<token_certificate> find_token_certificate(std::wstring_view thumbprint) {
    for (auto& found : list_tokens()) {
        if (found.cert.thumbprint() == thumbprint) {
            return std::move(found);
        }
    }
    return std::nullopt;
}

} // namespace talvora::pki::tokens

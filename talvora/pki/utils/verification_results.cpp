/*
 * Turns the flags each check leaves into the user's status texts, and judges a signer's trust at
 * the right moment. Each result type picks one catalogue message from its checked and valid flags,
 * plus, for signatures, whether a signer and a signature were found. record_error and
 * record_success set those flags. A signature and its timestamp are linked by weak pointers into
 * the shared lists of file_verification_results, so signing_time and judge_signer see the
 * timestamp only while something still owns it. judge_signer reads the linked timestamp's
 * tsa_trusted and time, so calling it before that timestamp is checked judges the signer at now.
 */
#include "talvora/pki/utils/verification_results.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/certificate_trust.hpp"
#include "talvora/pki/utils/embedded_timestamp.hpp"

namespace talvora::pki {
namespace {

constexpr localisation::catalogue_message operation_completed{{.sorvane = 158},
                                                              L"Operation completed successfully"};

constexpr localisation::catalogue_message hash_valid{{.sorvane = 301},
                                                     L"File integrity successfully verified"};
constexpr localisation::catalogue_message hash_failed{{.sorvane = 302},
                                                      L"File integrity verification failed"};
constexpr localisation::catalogue_message hash_not_checked{{.sorvane = 303}, L"Not checked"};

constexpr localisation::catalogue_message signature_valid{
    {.sorvane = 325}, L"The file is signed and the signature is valid"};
constexpr localisation::catalogue_message signer_missing{{.sorvane = 326},
                                                         L"Signer certificate is missing"};
constexpr localisation::catalogue_message signature_missing{{.sorvane = 327},
                                                            L"Signature is missing"};
constexpr localisation::catalogue_message signature_failed{{.sorvane = 328},
                                                           L"Verification failed"};
constexpr localisation::catalogue_message signature_not_checked{{.sorvane = 329}, L"Not checked"};

constexpr localisation::catalogue_message timestamp_trusted{
    {.sorvane = 339}, L"The file is timestamped and the TSA is trusted"};
constexpr localisation::catalogue_message timestamp_untrusted{
    {.sorvane = 340}, L"The file is timestamped but the TSA is not trusted"};
constexpr localisation::catalogue_message timestamp_failed{{.sorvane = 341},
                                                           L"Verification failed"};
constexpr localisation::catalogue_message timestamp_not_checked{{.sorvane = 342}, L"Not checked"};

} // namespace

// Marks the result checked but not valid, so status_text shows a failure text rather than "Not
// checked". The error's message and details replace any earlier texts.
void verification_result::record_error(detailed_runtime_error const& error) {
    checked = true;
    valid = false;
    message = error.message();
    detail = error.details();
}

// Clearing detail keeps a text from an earlier failed attempt from lingering beside the success
// message.
void verification_result::record_success() {
    checked = true;
    valid = true;
    message = localisation::translate(operation_completed);
    detail.clear();
}

// Only the flags set by the check decide the text; computed and obtained are not compared here.
std::wstring msgdigest_verification_result::status_text() const {
    if (!checked) {
        return localisation::translate(hash_not_checked);
    }
    return localisation::translate(valid ? hash_valid : hash_failed);
}

// The order of tests matters. A missing signer is reported before a failed signature, so a result
// with signature_present true but no signer reads "Signer certificate is missing".
std::wstring signature_verification_result::status_text() const {
    if (!checked) {
        return localisation::translate(signature_not_checked);
    }
    if (valid) {
        return localisation::translate(signature_valid);
    }
    if (!signer) {
        return localisation::translate(signer_missing);
    }
    return localisation::translate(signature_present ? signature_failed : signature_missing);
}

// Empty when no timestamp was linked, when its owner has let it go, or when time_point_of gives no
// calendar time.
std::optional<time_point> signature_verification_result::signing_time() const {
    auto const linked = timestamp.lock();
    if (!linked) {
        return std::nullopt;
    }
    return time_point_of(linked->time);
}

// Without a signer certificate, all three trust fields keep their previous values.
void judge_signer(signature_verification_result& signature, time_point now) {
    if (!signature.signer) {
        return;
    }
    auto const linked = signature.timestamp.lock();
    auto const signed_at = signature.signing_time();
    // A linked timestamp whose authority is trusted and whose time converts gives that time. An
    // untrusted authority, an expired link or a time without calendar form all fall back to now.
    // For example, a signer whose certificate has since expired is then judged at now.
    signature.trust_time = linked && linked->tsa_trusted && signed_at ? *signed_at : now;
    auto const trust = signer_trust_at(*signature.signer, signature.trust_time);
    signature.signer_trusted = trust.trusted;
    signature.trust_failure = trust.failure;
}

// A failed timestamp shows one text whatever tsa_trusted holds; trust only splits the valid case.
std::wstring timestamp_verification_result::status_text() const {
    if (!checked) {
        return localisation::translate(timestamp_not_checked);
    }
    if (valid) {
        return localisation::translate(tsa_trusted ? timestamp_trusted : timestamp_untrusted);
    }
    return localisation::translate(timestamp_failed);
}

// Assigning a fresh value also drops this object's shared pointers to every hash, signature and
// timestamp result. Weak links to them expire once no other owner remains.
void file_verification_results::clear() {
    *this = file_verification_results{};
}

} // namespace talvora::pki

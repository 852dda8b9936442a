#pragma once

#include "talvora/error/exceptions.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/pki/timestamp.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvora::pki {

// What every check leaves: its message and detail texts, whether it ran to its end and
// whether what it checked holds.
struct verification_result {
    std::wstring message;
    std::wstring detail;
    bool checked = false;
    bool valid = false;

    // A check that ended in an error: checked, not valid, with the error's texts.
    void record_error(detailed_runtime_error const& error);
    void record_success();
};

// One hash entry.
struct msgdigest_verification_result : verification_result {
    octet_buffer computed;
    octet_buffer obtained;
    octet_buffer metadata;

    std::wstring status_text() const;
};

struct timestamp_verification_result;

// One signature.
struct signature_verification_result : verification_result {
    bool signature_present = false;
    std::optional<certificate> signer; // the certificate that verified the signature
    octet_buffer metadata;
    std::weak_ptr<timestamp_verification_result> timestamp; // for signatures with their timestamp

    // Whether the signer's certificate chains to the user's trusted roots and was good
    // (within its validity, not revoked) at `trust_time`: the time of the linked timestamp
    // when its authority is trusted, else the time of the check. A valid signature by a
    // certificate anyone could make proves only that its key signed.
    bool signer_trusted = false;
    time_point trust_time{};
    std::wstring trust_failure; // why the signer is not trusted

    std::wstring status_text() const;
    // The time of the linked timestamp, when it has one that names a calendar time.
    std::optional<time_point> signing_time() const;
};

// Judges whether a signature's signer is trusted (signer_trusted, trust_time,
// trust_failure): at the time of the signature's linked timestamp when its authority is
// trusted (a time from anyone else's token proves nothing), else at `now`.
void judge_signer(signature_verification_result& signature, time_point now);

// One timestamp.
struct timestamp_verification_result : verification_result {
    std::wstring reply_status_text;
    std::wstring failure_text;
    bool tsa_trusted = false;
    timestamp_time time;
    std::wstring tsa_name;
    std::optional<cert_store> token_certificates;
    std::optional<certificate> tsa_certificate;
    std::weak_ptr<signature_verification_result> signature; // the signature it timestamps

    std::wstring status_text() const;
};

// Everything checked about one document, the lists in the order of checking.
struct file_verification_results : verification_result {
    std::vector<std::shared_ptr<msgdigest_verification_result>> hashes;
    std::vector<std::shared_ptr<signature_verification_result>> signatures;
    std::vector<std::shared_ptr<timestamp_verification_result>> timestamps;

    void clear();
};

} // namespace talvora::pki

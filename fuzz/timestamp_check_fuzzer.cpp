// A stored timestamp reply (".tvatsp") is checked against its document whenever evidence
// is verified, and anyone can replace it. Whatever it holds, verification must finish, and
// a timestamp it counts as valid must be one that OpenSSL, reading the same reply on its
// own, sees granted for this very document at the same time, by an authority whose
// certificate allows time stamping. The steps under the check, which the verifier keeps
// from raising, are also run on their own so that a failure other than ours shows.
// Verification looks signers up in the user's stores: they live in a private, empty folder
// for the whole run.

#include "fuzz_support.hpp"
#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/timestamp.hpp"
#include "talvora/pki/utils/file_verifier.hpp"

#include <ctime>
#include <optional>

#include <openssl/evp.h>
#include <openssl/ts.h>

namespace pki = talvora::pki;
using talvora::fuzz::completes;
using talvora::fuzz::require;

namespace {

// The document the seed replies were made for.
constexpr std::string_view document_text = "Talvora fuzz document\n";
constexpr char const* time_stamping_usage = "1.3.6.1.5.5.7.3.8";

std::string document_sha1() {
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    EVP_Digest(document_text.data(), document_text.size(),
               reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha1(), nullptr);
    digest.resize(length);
    return digest;
}

struct openssl_reading {
    long status = -1;
    std::string imprint;
    std::tm time{};
};

// The reply as OpenSSL reads it; nothing when it does not read it as a reply with a token.
std::optional<openssl_reading> read_with_openssl(std::span<std::uint8_t const> reply) {
    unsigned char const* cursor = reply.data();
    std::unique_ptr<TS_RESP, decltype(&TS_RESP_free)> const response{
        d2i_TS_RESP(nullptr, &cursor, static_cast<long>(reply.size())), TS_RESP_free};
    TS_TST_INFO* const info = response ? TS_RESP_get_tst_info(response.get()) : nullptr;
    if (info == nullptr) {
        return std::nullopt;
    }
    openssl_reading reading;
    reading.status =
        ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get())));
    ASN1_OCTET_STRING const* const imprint =
        TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(info));
    reading.imprint.assign(reinterpret_cast<char const*>(ASN1_STRING_get0_data(imprint)),
                           static_cast<std::size_t>(ASN1_STRING_length(imprint)));
    if (ASN1_TIME_to_tm(TS_TST_INFO_get_time(info), &reading.time) != 1) {
        return std::nullopt;
    }
    return reading;
}

bool same_second(pki::timestamp_time const& ours, std::tm const& theirs) {
    return ours.valid && ours.year == theirs.tm_year + 1900 && ours.month == theirs.tm_mon + 1 &&
           ours.day == theirs.tm_mday && ours.hour == theirs.tm_hour &&
           ours.minute == theirs.tm_min && ours.second == theirs.tm_sec;
}

void check_counted(pki::timestamp_verification_result const& result,
                   std::span<std::uint8_t const> reply) {
    auto const openssl = read_with_openssl(reply);
    require(openssl.has_value(), "OpenSSL reads a reply counted as valid");
    require(openssl->status == 0, "a reply counted as valid was granted");
    require(openssl->imprint == document_sha1(), "a valid timestamp is for this document");
    require(same_second(result.time, openssl->time), "a valid timestamp shows the token's time");
    require(result.tsa_certificate && result.tsa_certificate->has_usage(time_stamping_usage),
            "a valid timestamp's authority may stamp time");
    (void)result.status_text();
    completes([&] { (void)pki::format_date_time_utc(result.time); });
}

void run_steps_under_the_check(std::span<std::uint8_t const> reply) {
    std::optional<talvora::asn1::time_stamp_resp> response;
    completes(
        [&] { response = talvora::asn1::decode_time_stamp_resp(talvora::octet_buffer{reply}); });
    if (!response || !response->time_stamp_token) {
        return;
    }
    auto const& token = *response->time_stamp_token;
    (void)pki::parse_generalized_time(
        token.content.value.encap_content_info.e_content.value.gen_time);
    completes([&] {
        auto const message =
            pki::crypto_message::open(token.content.element.contents.span(), 0, pki::cmsg_signed);
        (void)message.message_certificates().certificates();
        auto const stores = pki::signer_lookup_stores();
        completes([&] { message.verify_signer(stores, false); });
        (void)message.signer_certificate(stores).has_usage(time_stamping_usage);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const& folder = talvora::fuzz::store_scratch_folder("stores");
    static pki::file_verifier const verifier = pki::make_file_verifier();
    auto const document = folder.path() / "document.txt";
    talvora::fuzz::write_file(
        document,
        {reinterpret_cast<std::uint8_t const*>(document_text.data()), document_text.size()});
    auto reply_file = document;
    reply_file += ".tvatsp";
    std::span<std::uint8_t const> const reply{data, size};
    talvora::fuzz::write_file(reply_file, reply);

    pki::file_verification_results results;
    verifier(document, results, true);
    for (auto const& timestamp : results.timestamps) {
        if (timestamp->checked && timestamp->valid) {
            check_counted(*timestamp, reply);
        }
    }
    run_steps_under_the_check(reply);
    return 0;
}

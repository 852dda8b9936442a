#include "talvora/pki/utils/file_verifier.hpp"

#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/data/archive_entry_matcher.hpp"
#include "talvora/data/archive_entry_reader.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/guard.hpp"
#include "talvora/pki/certificate_trust.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/publisher_auth.hpp"
#include "talvora/pki/utils/timestamp_token_check.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <variant>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace talvora::pki {
namespace {

constexpr std::size_t max_companion_file = data::max_entry_size;
// Certificates are a few kilobytes; the limits keep a hostile archive's certificate entries
// from filling memory.
constexpr std::size_t max_certificate_entry = 1u << 20;
constexpr std::size_t max_certificate_entries = 1000;

// Runs one check; what it raises becomes the result's verdict (see talvora::guarded_check):
// system errors give the result's texts, other failures leave it checked and not valid.
template <typename Result, typename Check>
void guarded_check(Result& result, Check&& check) {
    talvora::guarded_check(
        std::forward<Check>(check),
        [&](detailed_runtime_error const& error) { result.record_error(error); },
        [&] {
            result.checked = true;
            result.valid = false;
        });
}

std::wstring joined(std::vector<std::wstring> const& parts, std::wstring_view separator) {
    std::wstring text;
    for (auto const& part : parts) {
        text += (text.empty() ? L"" : std::wstring{separator}) + part;
    }
    return text;
}

// The texts of every named failure bit that is set, one after another.
std::wstring failure_texts(asn1::bit_string const& fail_info) {
    namespace bits = asn1::pki_failure_info;
    std::wstring text;
    for (std::size_t const bit :
         {bits::bad_alg, bits::bad_request, bits::bad_data_format, bits::time_not_available,
          bits::unaccepted_policy, bits::unaccepted_extension, bits::add_info_not_available,
          bits::system_failure}) {
        if (fail_info.test(bit)) {
            text += failure_text(std::uint32_t{1} << bit);
        }
    }
    return text;
}

// Whether the two certificates certify the same public key: a signature that one verifies,
// the other verifies too.
bool same_public_key(certificate const& first, certificate const& second) {
    EVP_PKEY const* const first_key = X509_get0_pubkey(first.x509());
    EVP_PKEY const* const second_key = X509_get0_pubkey(second.x509());
    bool const same =
        first_key != nullptr && second_key != nullptr && EVP_PKEY_eq(first_key, second_key) == 1;
    if (!same) {
        detail::take_openssl_errors(); // keys of different kinds leave a complaint
    }
    return same;
}

class document_check {
public:
    document_check(std::vector<certificate> const& known, hash document_hash,
                   file_verification_results& results)
        : known_{known}, document_hash_{std::move(document_hash)}, results_{results} {}

    // The archive is walked once: hash entries are checked as the walk meets them, the
    // other kinds afterwards, when every certificate entry a signature may need has been
    // read. An archive that cannot be walked to its end fails after its hash entries, before
    // anything else is checked. When what the walk keeps outgrows its budget, or an entry
    // of another kind cannot be read (which may leave the walk unable to go on as it would
    // have without reading it), the archive is read again kind by kind.
    void archive_part(std::filesystem::path const& archive_path, std::wstring const& name) {
        data::archive const source{archive_path, false};
        evidence_kinds kinds{name};
        auto const hashes_before = results_.hashes.size();
        auto const walked = walk(*source.open_input(), kinds);
        if (walked == walk_end::all_kept) {
            for (auto const& entry : kinds.signature_timestamps.kept) {
                check_signature_timestamp(source, entry.owner, entry.content);
            }
            for (auto const& entry : kinds.signatures.kept) {
                signature_entry(source, entry.owner, [&entry] { return entry.content; });
            }
            for (auto const& entry : kinds.timestamps.kept) {
                timestamp_entry([&entry] { return entry.content; });
            }
            return;
        }
        certificate_entries_.reset();
        if (walked == walk_end::read_failed) {
            results_.hashes.resize(hashes_before);
            for_each_entry(source, kinds.hashes.expected, [&](data::archive_entry_reader& reader) {
                hash_entry([&] { return reader.input().read_all(); });
            });
        }
        for_each_entry(
            source, kinds.signature_timestamps.expected, [&](data::archive_entry_reader& reader) {
                check_signature_timestamp(source, reader.owner(), reader.input().read_all());
            });
        for_each_entry(source, kinds.signatures.expected, [&](data::archive_entry_reader& reader) {
            signature_entry(source, reader.owner(), [&] { return reader.input().read_all(); });
        });
        for_each_entry(source, kinds.timestamps.expected, [&](data::archive_entry_reader& reader) {
            timestamp_entry([&] { return reader.input().read_all(); });
        });
    }

    void companion_part(std::filesystem::path const& document) {
        auto const beside = [&document](char const* extension) {
            auto path = document;
            path += extension;
            return path;
        };
        auto const read = [](std::filesystem::path const& path) {
            return data::read_small_file(path, max_companion_file);
        };
        auto const companion_certificate = [&] {
            return certificate::from_der(read(beside(".cer")).span());
        };

        auto const pair_form = std::make_shared<signature_verification_result>();
        guarded_check(*pair_form, [&] {
            auto const content = read(beside(".tvasig"));
            auto const [metadata, signature] = data::split_length_prefixed_pair(content.span());
            check_signature(metadata, signature, certificate_source{companion_certificate()},
                            signature_order::least_significant_first, *pair_form);
        });
        record(results_.signatures, pair_form);

        auto const whole_form = std::make_shared<signature_verification_result>();
        guarded_check(*whole_form, [&] {
            auto const signature = read(beside(".tvap1s"));
            check_signature({}, signature.span(), certificate_source{companion_certificate()},
                            signature_order::most_significant_first, *whole_form);
        });
        record(results_.signatures, whole_form);

        auto const timestamp = std::make_shared<timestamp_verification_result>();
        guarded_check(*timestamp, [&] {
            check_timestamp(read(beside(".tvatsp")), duplicate(document_hash_), *timestamp);
        });
        record(results_.timestamps, timestamp);
    }

private:
    // Where the certificates that may have made a signature come from, after the known ones:
    // the owner's ".cer" entries of an archive, or one companion certificate.
    struct certificate_source {
        data::archive const* archive = nullptr;
        std::wstring owner;
        std::optional<certificate> companion;

        certificate_source(data::archive const* source, std::wstring entry_owner)
            : archive{source}, owner{std::move(entry_owner)} {}
        explicit certificate_source(certificate cert) : companion{std::move(cert)} {}
    };

    struct certificate_entry {
        std::wstring name;
        octet_buffer der;
    };

    // An entry read during the walk, to be checked after it.
    struct kept_entry {
        std::wstring owner;
        octet_buffer content;
    };

    struct evidence_kind {
        std::wstring expected;
        data::archive_entry_matcher matcher{expected};
        std::size_t met = 0;
        std::vector<kept_entry> kept;

        explicit evidence_kind(std::wstring name) : expected{std::move(name)} {}
        // The owner of an entry of this kind that is still to be checked.
        std::optional<std::wstring> takes(std::wstring const& entry_name) {
            if (met >= file_verifier::max_checked_entries) {
                return std::nullopt;
            }
            auto owner = matcher.owner_of(entry_name);
            if (owner) {
                ++met;
            }
            return owner;
        }
    };

    // The kinds of a document's entries; no entry name can match two of them.
    struct evidence_kinds {
        explicit evidence_kinds(std::wstring const& name)
            : hashes{name + L".tvahsh"}, signature_timestamps{name + L".tvasigtsp"},
              signatures{name + L".tvasig"}, timestamps{name + L".tvatsp"} {}

        evidence_kind hashes;
        evidence_kind signature_timestamps;
        evidence_kind signatures;
        evidence_kind timestamps;
    };

    enum class walk_end { all_kept, too_large, read_failed };

    // What one walk keeps stays within this many bytes, as one entry read whole would.
    static constexpr std::size_t walk_budget = data::max_entry_size;

    walk_end walk(data::archive_input& input, evidence_kinds& kinds) {
        certificate_entries_.emplace();
        std::size_t kept_size = 0;
        while (input.next_entry()) {
            auto const& name = input.entry().name;
            if (kinds.hashes.takes(name)) {
                hash_entry([&] { return input.read_all(); });
            } else if (kept_size <= walk_budget) {
                try {
                    kept_size += keep_entry(input, kinds);
                } catch (winapi_error const&) {
                    return walk_end::read_failed;
                }
            }
        }
        if (kept_size > walk_budget) {
            for (auto* kind : {&kinds.signature_timestamps, &kinds.signatures, &kinds.timestamps}) {
                kind->kept = {};
            }
            return walk_end::too_large;
        }
        return walk_end::all_kept;
    }

    // Keeps the entry the walk stands on when it is of a kind checked after the walk or
    // holds a certificate; the bytes kept.
    std::size_t keep_entry(data::archive_input& input, evidence_kinds& kinds) {
        auto const& name = input.entry().name;
        if (name.ends_with(L"cer") && certificate_entries_->size() < max_certificate_entries) {
            certificate_entries_->push_back({name, input.read_all(max_certificate_entry)});
            return certificate_entries_->back().der.size();
        }
        for (auto* kind : {&kinds.signature_timestamps, &kinds.signatures, &kinds.timestamps}) {
            if (auto owner = kind->takes(name)) {
                kind->kept.push_back({std::move(*owner), input.read_all()});
                return kind->kept.back().content.size();
            }
        }
        return 0;
    }

    template <typename Read>
    void hash_entry(Read&& read) {
        auto const result = std::make_shared<msgdigest_verification_result>();
        guarded_check(*result, [&] { check_hash(read(), *result); });
        record_hash(result);
    }

    template <typename Read>
    void signature_entry(data::archive const& source, std::wstring const& owner, Read&& read) {
        auto const result = std::make_shared<signature_verification_result>();
        guarded_check(*result, [&] {
            auto const content = read();
            auto const [metadata, signature] = data::split_length_prefixed_pair(content.span());
            check_signature(metadata, signature, certificate_source{&source, owner},
                            signature_order::least_significant_first, *result);
        });
        record(results_.signatures, result);
    }

    template <typename Read>
    void timestamp_entry(Read&& read) {
        auto const result = std::make_shared<timestamp_verification_result>();
        guarded_check(*result,
                      [&] { check_timestamp(read(), duplicate(document_hash_), *result); });
        record(results_.timestamps, result);
    }

    // The entries that may hold certificates (their names end in "cer"), in archive order:
    // those the walk kept, else read in one pass over the archive the first time a
    // signature needs them.
    std::vector<certificate_entry> const& certificate_entries(data::archive const& source) {
        if (!certificate_entries_) {
            certificate_entries_.emplace();
            try {
                data::archive_input input{source.path()};
                while (certificate_entries_->size() < max_certificate_entries &&
                       input.next_entry()) {
                    if (input.entry().name.ends_with(L"cer")) {
                        certificate_entries_->push_back(
                            {input.entry().name, input.read_all(max_certificate_entry)});
                    }
                }
            } catch (winapi_error const&) {
                // what could be read before the damage still counts
            }
        }
        return *certificate_entries_;
    }

    template <typename Visit>
    static void for_each_entry(data::archive const& source, std::wstring const& expected,
                               Visit&& visit) {
        std::size_t checked = 0;
        for (data::archive_entry_reader reader{source, expected};
             reader && checked < file_verifier::max_checked_entries; reader.next(), ++checked) {
            visit(reader);
        }
    }

    hash hash_with(std::span<std::uint8_t const> extra) const {
        auto h = duplicate(document_hash_);
        if (!extra.empty()) {
            add(h, extra);
        }
        return h;
    }

    void check_hash(octet_buffer const& content, msgdigest_verification_result& result) const {
        auto const [metadata, stored] = data::split_length_prefixed_pair(content.span());
        result.metadata = octet_buffer{metadata};
        result.obtained = octet_buffer{stored};
        result.computed = value(hash_with(metadata));
        result.checked = true;
        if (!result.computed.empty() && result.computed == result.obtained) {
            result.record_success();
        }
    }

    bool verifies(certificate const& candidate, std::span<std::uint8_t const> metadata,
                  std::span<std::uint8_t const> signature, signature_order order) const {
        try {
            return verify_with_certificate(hash_with(metadata), candidate, signature, order);
        } catch (winapi_error const&) {
            return false;
        }
    }

    // The signer is the first certificate that verifies the signature, the known ones
    // before those the document brings. A known certificate verifies exactly what a
    // certificate of the same key verifies, so the document's certificates are tried first
    // and a known certificate of the same key is recorded in place of the one that
    // verified; the known certificates are tried themselves only when none of the
    // document's did, and not those whose key already failed. A document signed by someone
    // else than the known signers so costs one verification, not one more per known
    // certificate.
    void check_signature(std::span<std::uint8_t const> metadata,
                         std::span<std::uint8_t const> signature,
                         certificate_source const& certificates, signature_order order,
                         signature_verification_result& result) {
        result.signature_present = true;
        result.metadata = octet_buffer{metadata};
        result.checked = true;
        std::vector<certificate> failed;
        auto const verified_by = [&](certificate const& candidate) {
            if (!verifies(candidate, metadata, signature, order)) {
                failed.push_back(candidate);
                return false;
            }
            auto const known = std::ranges::find_if(
                known_, [&](certificate const& k) { return same_public_key(k, candidate); });
            result.signer = known == known_.end() ? candidate : *known;
            result.record_success();
            return true;
        };
        if (for_each_brought_certificate(certificates, verified_by)) {
            return;
        }
        for (auto const& known : known_) {
            auto const same_key_failed = std::ranges::any_of(
                failed, [&](certificate const& f) { return same_public_key(f, known); });
            if (!same_key_failed && verified_by(known)) {
                return;
            }
        }
    }

    // Visits the certificates the document brings for a signature, in order, until
    // `visit` is true; whether it was.
    template <typename Visit>
    bool for_each_brought_certificate(certificate_source const& certificates, Visit&& visit) {
        if (certificates.companion) {
            return visit(*certificates.companion);
        }
        data::archive_entry_matcher const matcher{certificates.owner + L".cer"};
        for (auto const& entry : certificate_entries(*certificates.archive)) {
            if (!matcher.owner_of(entry.name)) {
                continue;
            }
            std::optional<certificate> candidate;
            try {
                candidate = certificate::from_der(entry.der.span());
            } catch (winapi_error const&) {
                continue; // a damaged certificate entry is just not the signer
            }
            if (visit(*candidate)) {
                return true;
            }
        }
        return false;
    }

    void check_signature_timestamp(data::archive const& source, std::wstring const& owner,
                                   octet_buffer const& content) {
        auto const signature_result = std::make_shared<signature_verification_result>();
        auto const timestamp_result = std::make_shared<timestamp_verification_result>();
        guarded_check(*signature_result, [&] {
            auto const [block, reply] = data::split_length_prefixed_pair(content.span());
            guarded_check(*timestamp_result, [&] {
                check_timestamp(octet_buffer{reply}, hash_with(block), *timestamp_result);
            });
            auto const [metadata, signature] = data::split_length_prefixed_pair(block);
            check_signature(metadata, signature, certificate_source{&source, owner},
                            signature_order::least_significant_first, *signature_result);
        });
        if (signature_result->valid && timestamp_result->valid) {
            signature_result->timestamp = timestamp_result;
            timestamp_result->signature = signature_result;
        }
        record(results_.signatures, signature_result);
        record(results_.timestamps, timestamp_result);
    }

    void check_timestamp(octet_buffer const& reply, hash const& imprint_hash,
                         timestamp_verification_result& result) const {
        auto const response = asn1::decode_time_stamp_resp(reply);
        auto const status = response.status.status;
        result.checked = true;
        if (status < asn1::pki_status::granted ||
            status > asn1::pki_status::revocation_notification) {
            return;
        }
        result.reply_status_text = status_text(status);
        if (response.status.status_string && !response.status.status_string->empty()) {
            result.failure_text = joined(*response.status.status_string, L" ");
        } else if (response.status.fail_info) {
            result.failure_text = failure_texts(*response.status.fail_info);
        }
        if (status != asn1::pki_status::granted || !response.time_stamp_token) {
            return;
        }
        check_timestamp_token(*response.time_stamp_token, value(imprint_hash), result);
    }

    void record_hash(std::shared_ptr<msgdigest_verification_result> const& result) {
        if (results_.hashes.empty() || (result->checked && result->valid)) {
            results_.hashes.push_back(result);
        }
    }

    template <typename Result>
    static void record(std::vector<std::shared_ptr<Result>>& list,
                       std::shared_ptr<Result> const& result) {
        if (result->checked && result->valid) {
            list.push_back(result);
        }
    }

    std::vector<certificate> const& known_;
    hash document_hash_;
    file_verification_results& results_;
    std::optional<std::vector<certificate_entry>> certificate_entries_;
};

} // namespace

file_verifier::file_verifier(std::vector<certificate> known, csp context)
    : known_{std::move(known)}, context_{std::move(context)} {}

void file_verifier::operator()(std::filesystem::path const& document,
                               file_verification_results& results, bool force,
                               std::optional<std::filesystem::path> const& archive) const {
    if (!force && results.checked && results.valid) {
        return;
    }
    results.clear();
    auto const document_hash = sha1_hash(context_);
    data::read_file_in_chunks(
        document, [&](std::span<std::uint8_t const> chunk) { add(document_hash, chunk); });

    document_check check{known_, document_hash, results};
    auto archive_path = archive.value_or(document);
    if (!archive) {
        archive_path += ".talvora";
    }
    guarded_check(results, [&] {
        try {
            check.archive_part(archive_path, utils::utf8_to_wide(document.filename().string()));
        } catch (winapi_error const& error) {
            if (error.code() != error_code::file_not_found) {
                throw;
            }
        }
    });
    // A missing archive only means there is no evidence in one; an archive that cannot be
    // read to its end is a failure the results keep.
    bool const archive_damaged = results.checked && !results.valid;
    guarded_check(results, [&] {
        check.companion_part(document);
        if (!archive_damaged) {
            results.record_success();
        }
    });
    auto const now =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    for (auto const& signature : results.signatures) {
        judge_signer(*signature, now);
    }
}

file_verifier make_file_verifier() {
    return file_verifier{{publisher_auth::built_in_certificate()}};
}

} // namespace talvora::pki

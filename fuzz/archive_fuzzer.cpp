// Archives travel with documents and anyone can edit them. Any bytes opened as a
// document's archive must read entry by entry or raise our error; entry names must match a
// document only as the matching rule says; entries of the framed kinds either split or are
// refused. Updating the archive, which copies every entry into a new file, must keep each
// entry's name, time and bytes and add the new entry after them, or be refused and leave
// the file exactly as it was.

#include "fuzz_support.hpp"
#include "talvora/data/archive.hpp"
#include "talvora/data/archive_entry_matcher.hpp"
#include "talvora/data/archive_entry_reader.hpp"
#include "talvora/data/archive_input.hpp"
#include "talvora/data/archive_names.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/text/utf.hpp"

#include <array>
#include <optional>
#include <vector>

#include <openssl/evp.h>

namespace data = talvora::data;
using talvora::fuzz::completes;
using talvora::fuzz::require;

namespace {

constexpr std::wstring_view document = L"report.pdf";

// What one entry holds: its bytes are kept as a digest, since a small archive can inflate
// to far more than is worth keeping.
struct entry_summary {
    std::wstring name;
    std::chrono::sys_seconds time;
    std::uint64_t size = 0;
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};

    friend bool operator==(entry_summary const&, entry_summary const&) = default;
};

class entry_digest {
public:
    entry_digest() { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
    void add(std::span<std::uint8_t const> bytes) {
        EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
    }
    void finish(entry_summary& entry) {
        EVP_DigestFinal_ex(context_.get(), entry.digest.data(), nullptr);
    }

private:
    talvora::detail::evp_md_ctx_ptr context_{EVP_MD_CTX_new()};
};

// Every entry read to its end, whatever its size; nothing when the archive is damaged. A
// file that holds no archive has no entries.
std::optional<std::vector<entry_summary>> read_entries(std::filesystem::path const& path) {
    std::vector<entry_summary> entries;
    try {
        data::archive_input input{path};
        while (input.next_entry()) {
            entry_summary entry{input.entry().name, input.entry().time};
            entry_digest digest;
            std::array<std::uint8_t, 8192> chunk{};
            while (std::size_t const got = input.read(chunk)) {
                digest.add({chunk.data(), got});
                entry.size += got;
            }
            digest.finish(entry);
            entries.push_back(std::move(entry));
        }
    } catch (talvora::winapi_error const& error) {
        if (error.code() != talvora::error_code::file_not_found) {
            return std::nullopt;
        }
    } catch (talvora::exception const&) {
        return std::nullopt;
    }
    return entries;
}

// The matching rule: the expected name, its dots standing for any character, ends the
// entry's name, preceded by "owner." when the entry has an owner.
bool follows_matching_rule(std::wstring_view entry_name, std::wstring_view expected,
                           std::wstring const& owner) {
    if (entry_name.size() < expected.size()) {
        return false;
    }
    auto const tail = entry_name.substr(entry_name.size() - expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != L'.' && expected[i] != tail[i]) {
            return false;
        }
    }
    if (owner.empty()) {
        return true;
    }
    auto const head = entry_name.substr(0, entry_name.size() - expected.size());
    return head.ends_with(owner + L".");
}

void check_names(std::vector<entry_summary> const& entries) {
    for (std::wstring_view const extension :
         {data::hash_extension, data::signature_extension, data::pkcs1_signature_extension,
          data::certificate_extension, data::timestamp_extension,
          data::signature_timestamp_extension}) {
        std::wstring const expected = std::wstring{document} + std::wstring{extension};
        data::archive_entry_matcher const matcher{expected};
        for (auto const& entry : entries) {
            if (auto const owner = matcher.owner_of(entry.name)) {
                require(follows_matching_rule(entry.name, expected, *owner),
                        "a matching entry name follows the matching rule");
            }
        }
    }
}

// The document's entries as verification reads them: whole, within the entry limit, the
// framed kinds split into their two parts.
void read_document_entries(std::filesystem::path const& path) {
    data::archive const source{path, false};
    for (std::wstring_view const extension :
         {data::hash_extension, data::signature_extension, data::signature_timestamp_extension,
          data::timestamp_extension}) {
        bool const framed = extension != data::timestamp_extension;
        completes([&] {
            for (data::archive_entry_reader reader{source, std::wstring{document} +
                                                               std::wstring{extension}};
                 reader; reader.next()) {
                auto const content = reader.input().read_all();
                if (framed) {
                    completes([&] {
                        auto const parts = data::split_length_prefixed_pair(content.span());
                        require(data::length_prefix_size + parts.first.size() +
                                        parts.second.size() ==
                                    content.size(),
                                "the two parts of a framed entry fill it");
                    });
                }
            }
        });
    }
}

entry_summary summary_of(std::wstring name, std::string_view bytes) {
    entry_summary entry{std::move(name), {}, bytes.size()};
    entry_digest digest;
    digest.add({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()});
    digest.finish(entry);
    return entry;
}

void report_entry(char const* when, entry_summary const& entry) {
    std::fprintf(stderr, "%s: \"%s\" time %lld, %llu bytes\n", when,
                 talvora::text::wide_to_utf8_lenient(entry.name).c_str(),
                 static_cast<long long>(entry.time.time_since_epoch().count()),
                 static_cast<unsigned long long>(entry.size));
}

void check_update(std::filesystem::path const& path,
                  std::optional<std::vector<entry_summary>> const& before) {
    std::string const original = talvora::fuzz::read_file(path);
    std::wstring const added_name = L"fuzz." + std::wstring{document} + L".tvahsh";
    std::string_view const added_bytes = "00000000 the bytes of a new entry";
    bool const updated = completes([&] {
        data::archive updating{path, true};
        updating.create_entry(added_name)
            .write({reinterpret_cast<std::uint8_t const*>(added_bytes.data()), added_bytes.size()});
        updating.commit();
    });
    if (!updated) {
        require(talvora::fuzz::read_file(path) == original,
                "a refused update leaves the archive as it was");
        return;
    }
    require(before.has_value(), "an archive that cannot be read to its end is not updated");
    auto const after = read_entries(path);
    require(after.has_value(), "an updated archive reads to its end");
    require(after->size() == before->size() + 1, "an update adds exactly one entry");
    for (std::size_t i = 0; i < before->size(); ++i) {
        if ((*after)[i] != (*before)[i]) {
            report_entry("before", (*before)[i]);
            report_entry("after", (*after)[i]);
        }
        require((*after)[i] == (*before)[i], "an update keeps every entry's name, time and bytes");
    }
    auto expected_new = summary_of(added_name, added_bytes);
    expected_new.time = after->back().time;
    require(after->back() == expected_new, "the new entry follows the old ones");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const prepared = (talvora::fuzz::stop_on_wx_assertions(), true);
    static talvora::fuzz::scratch_folder const folder;
    (void)prepared;
    folder.clear();
    auto const path = folder.path() / "report.pdf.talvora";
    talvora::fuzz::write_file(path, {data, size});

    auto const entries = read_entries(path);
    if (entries) {
        check_names(*entries);
    }
    read_document_entries(path);
    check_update(path, entries);
    return 0;
}

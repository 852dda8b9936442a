/*
 * Checks that a file, or bytes already read from it, carry the publisher's signature kept in the
 * signature file beside it. Both authenticate overloads give authenticate_fed a feeder that puts
 * the content into the hash. prove reads and splits the signature file, hashes the content and
 * then the metadata, and verifies the signature with the built-in certificate. A winapi_error
 * raised on the way becomes false, or a new error naming the file.
 */
#include "talvora/pki/publisher_auth.hpp"

#include "talvora/data/file.hpp"
#include "talvora/data/length_prefixed_pair.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/text/utf.hpp"

#include <functional>

namespace talvora::pki::publisher_auth {
namespace {

// A signature file holds a few hundred bytes; anything far larger is not one.
constexpr std::size_t max_signature_file = 1u << 20;

// Hands the bytes the signature is about to the hash.
using content_feeder = std::function<void(hash const&)>;

void prove(std::filesystem::path const& file, content_feeder const& feed_content) {
    auto const content = data::read_small_file(signature_file(file), max_signature_file);
    auto const [metadata, signature] = data::split_length_prefixed_pair(content.span());

    // The content goes into the hash before the metadata, the order the signature covers.
    auto const h = sha1_hash(acquire());
    feed_content(h);
    if (!metadata.empty()) {
        add(h, metadata);
    }
    verify_with_certificate(h, built_in_certificate(), signature,
                            signature_order::least_significant_first);
}

bool authenticate_fed(std::filesystem::path const& file, content_feeder const& feed_content,
                      bool raise) {
    try {
        prove(file, feed_content);
        return true;
    } catch (winapi_error const&) {
        if (raise) {
            // The new error carries the path and invalid_image_hash in place of the original
            // error's message and code.
            throw winapi_error{text::utf8_to_wide_lenient(file.string()),
                               error_code::invalid_image_hash};
        }
        return false;
    }
}

} // namespace

certificate built_in_certificate() {
    return certificate::from_der(built_in_certificate_der());
}

std::filesystem::path signature_file(std::filesystem::path const& file) {
    // The suffix is appended to the whole name, so "a.dll" becomes "a.dll.tvasig".
    auto name = file;
    name += ".tvasig";
    return name;
}

bool authenticate(std::filesystem::path const& file, bool raise) {
    return authenticate_fed(
        file,
        [&file](hash const& h) {
            // The file is hashed chunk by chunk instead of being held whole in memory.
            data::read_file_in_chunks(file,
                                      [&h](std::span<std::uint8_t const> chunk) { add(h, chunk); });
        },
        raise);
}

bool authenticate(std::filesystem::path const& file, std::span<std::uint8_t const> content,
                  bool raise) {
    return authenticate_fed(
        file, [content](hash const& h) { add(h, content); }, raise);
}

} // namespace talvora::pki::publisher_auth

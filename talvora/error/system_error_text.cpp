/*
 * Turns a numeric error code into one English or translated sentence by trying sources in a fixed
 * order. The first source is a sorted table of the program's own sentences, searched by binary
 * search. The second is the C library's description, used for codes that wrap an errno value. The
 * last are two catalogue fallbacks, one for the HTTP range and one for everything else. The
 * table's order is checked at compile time, so a lookup can rely on it.
 */
#include "talvora/error/system_error_text.hpp"

#include "talvora/error/error_codes.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace talvora {
namespace {

// Fallback sentences taken from the message catalogue; the HTTP one is translated on every call,
// the general one only once.
constexpr localisation::catalogue_message unknown_winhttp_error{{.sorvane = 13},
                                                                L"Unknown WinHTTP error"};
constexpr localisation::catalogue_message unknown_winapi_error{{.sorvane = 14},
                                                               L"Unknown WINAPI error"};

// One row of the table. The text views string literals, so a row holds no storage of its own and
// the whole table can be constexpr.
struct code_text {
    std::uint32_t code;
    std::wstring_view text;
};

namespace ec = error_code;

// Sorted by code for binary search.
constexpr auto code_texts = std::to_array<code_text>({
    {ec::success, L"The operation completed successfully."},
    {ec::invalid_function, L"The function is not valid for this object."},
    {ec::file_not_found, L"The file could not be found."},
    {ec::path_not_found, L"The path could not be found."},
    {ec::too_many_open_files, L"Too many files are open."},
    {ec::access_denied, L"Access was denied."},
    {ec::invalid_handle, L"The handle is not valid."},
    {ec::not_enough_memory, L"There is not enough memory to complete the operation."},
    {ec::invalid_data, L"The data is not valid."},
    {ec::not_same_device, L"The file cannot be moved to a different disk."},
    {ec::write_protect, L"The medium is write-protected."},
    {ec::write_fault, L"The device could not be written to."},
    {ec::read_fault, L"The device could not be read from."},
    {ec::sharing_violation, L"The file is in use by another process."},
    {ec::lock_violation, L"Another process has locked a portion of the file."},
    {ec::handle_eof, L"The end of the file was reached."},
    {ec::not_supported, L"The request is not supported."},
    {ec::file_exists, L"The file exists."},
    {ec::invalid_password, L"The passphrase is not correct."},
    {ec::invalid_parameter, L"A parameter is not valid."},
    {ec::broken_pipe, L"The pipe has been ended."},
    {ec::open_failed, L"The file or device could not be opened."},
    {ec::disk_full, L"There is not enough space on the disk."},
    {ec::insufficient_buffer, L"The data area passed to a call is too small."},
    {ec::invalid_name, L"The file name, folder name or volume label syntax is not valid."},
    {ec::proc_not_found, L"The specified procedure could not be found."},
    {ec::dir_not_empty, L"The folder is not empty."},
    {ec::too_many_threads, L"No more threads can be created in the system."},
    {ec::busy, L"The resource is in use."},
    {ec::already_exists, L"A file with that name already exists."},
    {ec::bad_exe_format, L"The file is not a valid library for this system."},
    {ec::envvar_not_found, L"The environment variable could not be found."},
    {ec::filename_too_long, L"The file name is too long."},
    {ec::file_too_large, L"The file is too large."},
    {ec::more_data, L"More data is available."},
    {ec::directory_invalid, L"The folder name is not valid."},
    {ec::invalid_image_hash, L"The digital signature of the file could not be verified."},
    {ec::unsupported_compression, L"The compression format is not supported."},
    {ec::operation_aborted, L"The operation was aborted."},
    {ec::file_invalid, L"The volume of the file has been changed from outside."},
    {ec::no_unicode_translation, L"The text contains characters that cannot be converted."},
    {ec::io_device, L"An input or output device error occurred."},
    {ec::too_many_links, L"The file has too many links."},
    {ec::cancelled, L"The operation was cancelled by the user."},
    {ec::internal_error, L"An internal error occurred."},
    {ec::timeout, L"The operation did not complete in the time allowed."},
    {ec::cant_resolve_filename, L"The file name could not be resolved."},
    {ec::winhttp_first + 1, L"No more handles could be created."},
    {ec::winhttp_timeout, L"The operation timed out."},
    {ec::winhttp_internal_error, L"An internal error occurred in the HTTP client."},
    {ec::winhttp_invalid_url, L"The URL is not valid."},
    {ec::winhttp_unrecognized_scheme, L"The URL uses a scheme other than http or https."},
    {ec::winhttp_name_not_resolved, L"The server name could not be resolved."},
    {ec::winhttp_first + 9, L"The option is not valid."},
    {ec::winhttp_first + 11, L"The option cannot be set."},
    {ec::winhttp_shutdown, L"The HTTP client has been shut down."},
    {ec::winhttp_login_failure, L"The login attempt failed."},
    {ec::winhttp_operation_cancelled, L"The HTTP operation was cancelled."},
    {ec::winhttp_first + 18, L"The handle is of the wrong type for this operation."},
    {ec::winhttp_first + 19, L"The handle is in the wrong state for this operation."},
    {ec::winhttp_cannot_connect, L"A connection to the server could not be established."},
    {ec::winhttp_connection_error, L"The connection to the server was reset or ended."},
    {ec::winhttp_resend_request, L"The request must be sent again."},
    {ec::winhttp_first + 37, L"The server's certificate has expired or is not yet valid."},
    {ec::winhttp_first + 38, L"The server's certificate was issued for another name."},
    {ec::winhttp_client_auth_cert_needed, L"The server requires a client certificate."},
    {ec::winhttp_first + 45, L"The server's certificate was issued by an unknown authority."},
    {ec::winhttp_first + 57, L"The revocation of the server's certificate could not be checked."},
    {ec::winhttp_first + 150, L"The requested header could not be found."},
    {ec::winhttp_invalid_server_response, L"The server response could not be parsed."},
    {ec::winhttp_first + 156, L"The redirection failed."},
    {ec::winhttp_first + 169, L"The server's certificate is not valid."},
    {ec::winhttp_first + 170, L"The server's certificate has been revoked."},
    {ec::winhttp_not_initialized, L"The HTTP client has not been initialised."},
    {ec::winhttp_secure_failure, L"A secure connection to the server could not be established."},
    {ec::winhttp_first + 181, L"The server's headers exceed the allowed size."},
    {ec::winhttp_first + 183, L"A chunk header of the server's response is too large."},
    {ec::winhttp_first + 184, L"The server's response is larger than allowed."},
    {ec::winhttp_client_cert_no_private_key,
     L"The private key of the client certificate is not available."},
    {ec::winhttp_client_cert_no_access_private_key,
     L"The private key of the client certificate cannot be accessed."},
    {ec::nte_bad_hash, L"The hash is not valid."},
    {ec::nte_bad_key, L"The key is not valid."},
    {ec::nte_bad_len, L"The length is not valid."},
    {ec::nte_bad_data, L"The data is not valid for the cryptographic operation."},
    {ec::nte_bad_signature, L"The signature is not valid."},
    {ec::nte_bad_algid, L"The algorithm is not valid."},
    {ec::nte_bad_flags, L"The flags are not valid."},
    {ec::nte_bad_type, L"The type is not valid."},
    {ec::nte_bad_hash_state, L"The hash is finished and cannot take more data."},
    {ec::nte_no_key, L"The key does not exist."},
    {ec::nte_no_memory, L"The cryptographic provider ran out of memory."},
    {ec::nte_exists, L"The object already exists."},
    {ec::nte_perm, L"Access to the key was denied."},
    {ec::nte_not_found, L"The object was not found."},
    {ec::nte_bad_keyset, L"The key set does not exist."},
    {ec::nte_fail, L"An internal error occurred in the cryptographic provider."},
    {ec::nte_silent_context, L"The key is locked and may not be unlocked without asking the user."},
    {ec::crypt_e_hash_value, L"The hash value is not correct."},
    {ec::crypt_e_signer_not_found, L"The signer of the message could not be found."},
    {ec::crypt_e_not_found, L"The object or property could not be found."},
    {ec::crypt_e_no_key_property, L"The private key of the certificate cannot be found."},
    {ec::crypt_e_revoked, L"The certificate has been revoked."},
    {ec::crypt_e_no_revocation_check, L"The revocation of the certificate could not be checked."},
    {ec::crypt_e_revocation_offline, L"The revocation server was not reachable."},
    {ec::crypt_e_not_in_revocation_database,
     L"The certificate is not in the revocation server's database."},
    {ec::crypt_e_asn1_error, L"The encoded data is damaged or not of the expected kind."},
    {ec::trust_e_bad_digest, L"The digital signature of the object does not match."},
    {ec::trust_e_subject_not_trusted, L"The subject is not trusted for this action."},
    {ec::trust_e_nosignature, L"The object carries no signature."},
    {ec::cert_e_expired, L"The certificate has expired or is not yet valid."},
    {ec::cert_e_untrusted_root, L"The certificate chain ends in a root that is not trusted."},
    {ec::cert_e_chaining, L"The certificate chain could not be built to a trusted root."},
    {ec::cert_e_revoked, L"A certificate in the chain has been revoked."},
    {ec::cert_e_wrong_usage, L"The certificate is not valid for the requested usage."},
    {ec::scard_e_no_smartcard, L"The token that holds the key is not present."},
    {ec::scard_w_removed_card, L"The token has been removed, so that it cannot be used any more."},
    {ec::scard_w_wrong_chv, L"The PIN is not correct."},
    {ec::scard_w_chv_blocked,
     L"The token is locked because the maximum number of PIN entry attempts has been reached."},
});

// Checked at compile time because lower_bound in own_text needs ascending codes. A row added out
// of order stops the build here instead of making lookups silently miss. Two rows with the same
// code would still pass, and only the first of them could be found.
static_assert(std::ranges::is_sorted(code_texts, {}, &code_text::code),
              "code_texts must stay sorted by code");

// Finds the row for code by binary search and returns an empty view when no row has it. No row has
// an empty text, so an empty result always means not found.
std::wstring_view own_text(std::uint32_t code) {
    auto const found = std::ranges::lower_bound(code_texts, code, {}, &code_text::code);
    // lower_bound gives the first row whose code is not below the one asked for, so that row must
    // also be compared for equality. Otherwise a missing code would return its next higher
    // neighbour's text.
    if (found == code_texts.end() || found->code != code) {
        return {};
    }
    return found->text;
}

// Returns the C library's description of errno_value as a wide string, or an empty string when the
// library has none.
std::wstring errno_text(int errno_value) {
    // The C library's English description: independent of the locale and thread-safe.
    char const* const text = strerrordesc_np(errno_value);
    // A null result means the library knows no description for this number; the empty string sends
    // the caller on to the next source.
    if (text == nullptr) {
        return {};
    }
    // Each char is widened to one wchar_t without decoding, which gives the same text as long as
    // the description is plain ASCII.
    std::string_view const ascii{text};
    return std::wstring(ascii.begin(), ascii.end());
}

} // namespace

// The sources are tried in a fixed order, and each one that yields an empty text passes the code
// on to the next.
std::wstring system_error_text(std::uint32_t code) {
    if (auto const text = own_text(code); !text.empty()) {
        return std::wstring{text};
    }
    // A code counts as a wrapped errno value only when clearing its low 16 bits leaves exactly
    // errno_flag. The errno number is then those low 16 bits, so errno_flag | 13 asks the C
    // library about errno 13. Codes with any other upper bits never reach the C library.
    if ((code & ~std::uint32_t{0xFFFF}) == error_code::errno_flag) {
        if (auto text = errno_text(static_cast<int>(code & 0xFFFF)); !text.empty()) {
            return text;
        }
    }
    // Both ends of the range are included, so the HTTP codes that have no row of their own get the
    // HTTP fallback instead of the general one.
    if (code >= error_code::winhttp_first && code <= error_code::winhttp_last) {
        return localisation::translate(unknown_winhttp_error);
    }
    // The text is translated once, on the first call that reaches this line, and the same string
    // is returned from then on. A change of language after that does not affect it.
    static std::wstring const unknown = localisation::translate(unknown_winapi_error);
    return unknown;
}

} // namespace talvora

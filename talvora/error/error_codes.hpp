/*
 * Numeric error codes the program uses, grouped into Windows system error numbers, HRESULT values
 * for cryptography, certificates and smart cards, and the HTTP transport range, plus the function
 * that maps errno onto them. Each code is a plain uint32_t constant, so codes are stored and
 * compared as integers. An errno value with no match is carried under errno_flag.
 */
#pragma once

#include <cstdint>

// Error codes of the system. They keep the Windows numbering so that codes shown to
// users, stored and compared across the programs mean the same everywhere; system
// errors (errno) are mapped onto them by error_code_from_errno.
namespace talvora::error_code {

// Zero is the only value that means no error; error_code_from_errno maps errno 0 here.
inline constexpr std::uint32_t success = 0;
inline constexpr std::uint32_t invalid_function = 1;
// ENOENT and ENXIO both become file_not_found; path_not_found has no errno source in the mapping.
inline constexpr std::uint32_t file_not_found = 2;
inline constexpr std::uint32_t path_not_found = 3;
inline constexpr std::uint32_t too_many_open_files = 4;
// EPERM and EACCES both map here, so the code cannot tell the two apart.
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t invalid_handle = 6;
// The numbers have gaps, so a range test over these codes only makes sense where a first and last
// constant mark a range.
inline constexpr std::uint32_t not_enough_memory = 8;
inline constexpr std::uint32_t invalid_data = 13;
inline constexpr std::uint32_t not_same_device = 17;
inline constexpr std::uint32_t write_protect = 19;
inline constexpr std::uint32_t write_fault = 29;
inline constexpr std::uint32_t read_fault = 30;
inline constexpr std::uint32_t sharing_violation = 32;
inline constexpr std::uint32_t lock_violation = 33;
inline constexpr std::uint32_t handle_eof = 38;
inline constexpr std::uint32_t not_supported = 50;
inline constexpr std::uint32_t file_exists = 80;
inline constexpr std::uint32_t invalid_password = 86;
inline constexpr std::uint32_t invalid_parameter = 87;
inline constexpr std::uint32_t broken_pipe = 109;
inline constexpr std::uint32_t open_failed = 110;
// EFBIG, ENOSPC and EDQUOT all map here, so errno never yields file_too_large below.
inline constexpr std::uint32_t disk_full = 112;
inline constexpr std::uint32_t insufficient_buffer = 122;
inline constexpr std::uint32_t invalid_name = 123;
inline constexpr std::uint32_t proc_not_found = 127;
inline constexpr std::uint32_t dir_not_empty = 145;
inline constexpr std::uint32_t too_many_threads = 164;
inline constexpr std::uint32_t busy = 170;
inline constexpr std::uint32_t already_exists = 183;
inline constexpr std::uint32_t bad_exe_format = 193;
// Listed out of numeric order, 223 before 203; only the values matter, not their place in this
// list.
inline constexpr std::uint32_t file_too_large = 223;
inline constexpr std::uint32_t envvar_not_found = 203;
inline constexpr std::uint32_t filename_too_long = 206;
inline constexpr std::uint32_t more_data = 234;
inline constexpr std::uint32_t directory_invalid = 267;
inline constexpr std::uint32_t invalid_image_hash = 577;
inline constexpr std::uint32_t unsupported_compression = 618;
// ECANCELED maps here, not to cancelled below; the two codes stay distinct.
inline constexpr std::uint32_t operation_aborted = 995;
inline constexpr std::uint32_t file_invalid = 1006;
inline constexpr std::uint32_t no_unicode_translation = 1113;
inline constexpr std::uint32_t io_device = 1117;
inline constexpr std::uint32_t cancelled = 1223;
inline constexpr std::uint32_t internal_error = 1359;
inline constexpr std::uint32_t timeout = 1460;
// Also out of order: 1142 follows 1460.
inline constexpr std::uint32_t too_many_links = 1142;
// ELOOP maps here.
inline constexpr std::uint32_t cant_resolve_filename = 1921;

// Cryptographic provider and certificate results (HRESULT values).
inline constexpr std::uint32_t nte_bad_hash = 0x80090002;
// These HRESULT values have the high bit set, so they never equal the small system numbers above
// or a code built with errno_flag, which stays below 0x20010000.
inline constexpr std::uint32_t nte_bad_key = 0x80090003;
inline constexpr std::uint32_t nte_bad_len = 0x80090004;
inline constexpr std::uint32_t nte_bad_data = 0x80090005;
inline constexpr std::uint32_t nte_bad_signature = 0x80090006;
inline constexpr std::uint32_t nte_bad_algid = 0x80090008;
inline constexpr std::uint32_t nte_bad_flags = 0x80090009;
inline constexpr std::uint32_t nte_bad_type = 0x8009000A;
inline constexpr std::uint32_t nte_bad_hash_state = 0x8009000C;
inline constexpr std::uint32_t nte_no_key = 0x8009000D;
inline constexpr std::uint32_t nte_no_memory = 0x8009000E;
inline constexpr std::uint32_t nte_exists = 0x8009000F;
inline constexpr std::uint32_t nte_perm = 0x80090010;
inline constexpr std::uint32_t nte_not_found = 0x80090011;
inline constexpr std::uint32_t nte_bad_keyset = 0x80090016;
// The default code check_openssl and raise_openssl_error use when the caller gives none.
inline constexpr std::uint32_t nte_fail = 0x80090020;
inline constexpr std::uint32_t nte_silent_context = 0x80090022;
inline constexpr std::uint32_t crypt_e_hash_value = 0x80091007;
inline constexpr std::uint32_t crypt_e_asn1_error = 0x80093100;
inline constexpr std::uint32_t crypt_e_signer_not_found = 0x8009100E;
inline constexpr std::uint32_t crypt_e_not_found = 0x80092004;
inline constexpr std::uint32_t crypt_e_no_key_property = 0x8009200B;
inline constexpr std::uint32_t crypt_e_revoked = 0x80092010;
inline constexpr std::uint32_t crypt_e_no_revocation_check = 0x80092012;
inline constexpr std::uint32_t crypt_e_revocation_offline = 0x80092013;
inline constexpr std::uint32_t crypt_e_not_in_revocation_database = 0x80092014;
inline constexpr std::uint32_t trust_e_subject_not_trusted = 0x800B0004;
inline constexpr std::uint32_t trust_e_nosignature = 0x800B0100;
inline constexpr std::uint32_t trust_e_bad_digest = 0x80096010;
inline constexpr std::uint32_t cert_e_expired = 0x800B0101;
inline constexpr std::uint32_t cert_e_untrusted_root = 0x800B0109;
inline constexpr std::uint32_t cert_e_chaining = 0x800B010A;
inline constexpr std::uint32_t cert_e_revoked = 0x800B010C;
inline constexpr std::uint32_t cert_e_wrong_usage = 0x800B0110;

// Smart cards and tokens.
inline constexpr std::uint32_t scard_e_no_smartcard = 0x8010000C;
// Like the cryptographic results above, these carry the high bit.
inline constexpr std::uint32_t scard_w_removed_card = 0x80100069;
inline constexpr std::uint32_t scard_w_wrong_chv = 0x8010006B;
inline constexpr std::uint32_t scard_w_chv_blocked = 0x8010006C;

// HTTP transport failures.
inline constexpr std::uint32_t winhttp_first = 12000;
// winhttp_first and winhttp_last bound the HTTP transport range; every named code below lies
// between them, both ends included, and winhttp_last equals
// winhttp_client_cert_no_access_private_key.
inline constexpr std::uint32_t winhttp_last = 12186;
inline constexpr std::uint32_t winhttp_timeout = 12002;
inline constexpr std::uint32_t winhttp_internal_error = 12004;
inline constexpr std::uint32_t winhttp_invalid_url = 12005;
inline constexpr std::uint32_t winhttp_unrecognized_scheme = 12006;
inline constexpr std::uint32_t winhttp_name_not_resolved = 12007;
inline constexpr std::uint32_t winhttp_shutdown = 12012;
inline constexpr std::uint32_t winhttp_login_failure = 12015;
inline constexpr std::uint32_t winhttp_operation_cancelled = 12017;
inline constexpr std::uint32_t winhttp_cannot_connect = 12029;
inline constexpr std::uint32_t winhttp_connection_error = 12030;
inline constexpr std::uint32_t winhttp_resend_request = 12032;
inline constexpr std::uint32_t winhttp_client_auth_cert_needed = 12044;
inline constexpr std::uint32_t winhttp_invalid_server_response = 12152;
inline constexpr std::uint32_t winhttp_not_initialized = 12172;
inline constexpr std::uint32_t winhttp_secure_failure = 12175;
inline constexpr std::uint32_t winhttp_client_cert_no_private_key = 12185;
inline constexpr std::uint32_t winhttp_client_cert_no_access_private_key = 12186;

// System errors with no counterpart above keep their errno value under this bit, the
// range Windows leaves to applications.
inline constexpr std::uint32_t errno_flag = 0x20000000;

} // namespace talvora::error_code

namespace talvora {

// The code for a system error number (errno).
std::uint32_t error_code_from_errno(int errno_value) noexcept;

} // namespace talvora

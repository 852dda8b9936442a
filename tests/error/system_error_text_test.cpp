/*
 * Tests how error codes become user texts, and how C errno values map to the library's codes.
 * Listed codes each get a sentence of their own. Unknown codes fall back by range, and errno
 * values with no counterpart keep the C library's text. Also checks that raise_last_error and
 * check_hresult build winapi_error from these pieces.
 */
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/error/raise.hpp"
#include "talvora/error/system_error_text.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace talvora {
namespace {

namespace ec = error_code;

TEST(system_error_text, every_code_the_system_raises_has_a_sentence_of_its_own) {
    // Every listed code must avoid both fallback texts and end with a full stop, so it is a
    // sentence of its own.
    for (std::uint32_t const code : {ec::file_not_found,
                                     ec::access_denied,
                                     ec::invalid_data,
                                     ec::write_fault,
                                     ec::handle_eof,
                                     ec::not_supported,
                                     ec::open_failed,
                                     ec::too_many_threads,
                                     ec::invalid_image_hash,
                                     ec::unsupported_compression,
                                     ec::cancelled,
                                     ec::internal_error,
                                     ec::nte_bad_signature,
                                     ec::nte_bad_keyset,
                                     ec::nte_exists,
                                     ec::crypt_e_revoked,
                                     ec::trust_e_nosignature,
                                     ec::winhttp_timeout,
                                     ec::winhttp_name_not_resolved,
                                     ec::winhttp_cannot_connect,
                                     ec::winhttp_connection_error,
                                     ec::winhttp_resend_request,
                                     ec::winhttp_client_auth_cert_needed,
                                     ec::winhttp_secure_failure}) {
        std::wstring const text = system_error_text(code);
        EXPECT_NE(text, L"Unknown WINAPI error") << code;
        EXPECT_NE(text, L"Unknown WinHTTP error") << code;
        EXPECT_EQ(text.back(), L'.') << code;
    }
}

TEST(system_error_text, unknown_codes_fall_back_by_range) {
    // The WinHTTP fallback covers 12000 and 12106 (12186 - 80); 11999 and 12187 lie outside it and
    // get the general fallback.
    EXPECT_EQ(system_error_text(12000), L"Unknown WinHTTP error");
    EXPECT_EQ(system_error_text(12186 - 80), L"Unknown WinHTTP error");
    EXPECT_EQ(system_error_text(12187), L"Unknown WINAPI error");
    EXPECT_EQ(system_error_text(11999), L"Unknown WINAPI error");
    // A code far from any known range takes the general fallback.
    EXPECT_EQ(system_error_text(0xDEADBEEF), L"Unknown WINAPI error");
}

TEST(system_error_text, system_errors_without_a_counterpart_keep_the_c_library_text) {
    // EISDIR has no counterpart, so its code is errno_flag OR-ed with the errno value.
    std::uint32_t const code = error_code_from_errno(EISDIR);
    EXPECT_EQ(code, ec::errno_flag | EISDIR);
    // For a flagged code the text is the C library's own message for that errno.
    EXPECT_EQ(system_error_text(code), L"Is a directory");
}

TEST(error_code_from_errno, maps_the_common_system_errors) {
    struct row {
        int number;
        std::uint32_t code;
    };
    // EPERM and EACCES both map to access_denied: the mapping is many-to-one.
    for (auto const [number, code] :
         {row{ENOENT, ec::file_not_found}, row{EACCES, ec::access_denied},
          row{EPERM, ec::access_denied}, row{ENOSPC, ec::disk_full}, row{EPIPE, ec::broken_pipe},
          row{EEXIST, ec::file_exists}, row{ENOTDIR, ec::directory_invalid},
          row{ENOMEM, ec::not_enough_memory}}) {
        EXPECT_EQ(error_code_from_errno(number), code) << number;
    }
}

TEST(winapi_error, carries_message_code_system_text_and_raise_site) {
    try {
        // errno is set just before the call because raise_last_error reads it; ENOENT must come
        // out as file_not_found.
        errno = ENOENT;
        raise_last_error(
            localisation::catalogue_message{localisation::uncatalogued, L"Error opening file"});
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error opening file");
        EXPECT_EQ(error.code(), ec::file_not_found);
        EXPECT_EQ(error.details(), system_error_text(ec::file_not_found));
        // The recorded raise site is the caller, this test file, not the place where
        // raise_last_error is defined.
        EXPECT_NE(std::string_view{error.file()}.find("system_error_text_test.cpp"),
                  std::string_view::npos);
        EXPECT_GT(error.line(), 0u);
        // Returning from the handler skips the FAIL below, which is reached only if nothing was
        // thrown.
        return;
    }
    FAIL() << "nothing was raised";
}

TEST(check_hresult, raises_only_for_failure_results) {
    // Both 0 and 1 are success results and must not raise.
    EXPECT_NO_THROW(check_hresult(0, {localisation::uncatalogued, L"x"}));
    EXPECT_NO_THROW(check_hresult(1, {localisation::uncatalogued, L"x"}));
    try {
        // The cast gives the code the signed form an HRESULT takes; it must read as a failure,
        // since the call is expected to raise.
        check_hresult(static_cast<std::int32_t>(ec::nte_bad_signature),
                      {localisation::uncatalogued, L"Error verifying"});
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.code(), ec::nte_bad_signature);
        EXPECT_EQ(error.details(), L"The signature is not valid.");
    }
}

} // namespace
} // namespace talvora

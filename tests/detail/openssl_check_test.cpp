/*
 * Tests check_openssl, which hands a successful OpenSSL result back unchanged. On a failed result
 * it raises winapi_error with the given message and code, and takes the details from the OpenSSL
 * error queue. When the queue is empty, the details come from the code's own text instead.
 */
#include "talvora/detail/openssl_bio_handles.hpp"
#include "talvora/detail/openssl_check.hpp"
#include "talvora/detail/openssl_evp_handles.hpp"
#include "talvora/error/exceptions.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace talvora::detail {
namespace {

TEST(check_openssl, a_failed_call_raises_with_the_library_reason_and_clears_the_queue) {
    // A length of -1 makes BIO_new_mem_buf measure the text up to its terminating NUL; the text
    // has no PEM header, so the read fails and queues a reason.
    bio_ptr const input{BIO_new_mem_buf("not a certificate", -1)};
    try {
        check_openssl(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr),
                      {localisation::uncatalogued, L"Error reading certificate"},
                      error_code::nte_bad_data);
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.message(), L"Error reading certificate");
        EXPECT_EQ(error.code(), error_code::nte_bad_data);
        // The details are searched for the reason rather than compared whole, so only the reason
        // itself is pinned.
        EXPECT_NE(error.details().find(L"no start line"), std::wstring::npos)
            << error.details().c_str();
    }
    // An empty queue afterwards means a stale reason cannot end up in the details of a later,
    // unrelated check.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(check_openssl, passes_successful_results_through) {
    evp_md_ctx_ptr const context{
        check_openssl(EVP_MD_CTX_new(), {localisation::uncatalogued, L"x"})};
    // A non-null pointer result comes back as it was and can be owned by the handle.
    EXPECT_NE(context, nullptr);
    // Expecting 1, not merely no throw, shows the integer result itself is returned.
    EXPECT_EQ(check_openssl(EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr),
                            {localisation::uncatalogued, L"x"}),
              1);
}

TEST(check_openssl, an_empty_queue_gives_the_code_text) {
    // Clearing first makes the queue surely empty whatever earlier tests left, so the details must
    // come from the code's text.
    ERR_clear_error();
    try {
        check_openssl(0, {localisation::uncatalogued, L"Error"}, error_code::nte_bad_signature);
        FAIL() << "nothing was raised";
    } catch (winapi_error const& error) {
        EXPECT_EQ(error.details(), L"The signature is not valid.");
    }
}

} // namespace
} // namespace talvora::detail

// Token states a software token cannot show, on a PKCS#11 module of the tests' own (see
// tests/support/fake_token_module.cpp): a reader with its own PIN pad, the token's warning
// that few PIN tries are left, a locked token, and a wrong PIN on the last try. Each test
// runs in a process of its own, as CTest runs them: a process loads its modules once.

#include "support/env_guard.hpp"
#include "support/raised_by.hpp"
#include "support/store_fixture.hpp"
#include "support/test_pki.hpp"
#include "support/token_checks.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/pki/certificate.hpp"
#include "talvora/utils/utf.hpp"

#include <deque>
#include <string>

#include <gmock/gmock.h>
#include <openssl/pem.h>

namespace talvora::pki {
namespace {

using ::testing::HasSubstr;
using testing::hierarchy;
using testing::raised_by;

constexpr char const* right_pin = "1234";

class token_state_test : public testing::store_fixture {
protected:
    // The module's one token holds the test signer's certificate and key; `state` as the
    // module reads it.
    void use_token(std::string const& state) {
        auto const certificate_file = folder_.write("token.cer", signer().encoded().as_chars());
        auto const key_file = folder_ / "token.key";
        FILE* const out = std::fopen(key_file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        PEM_write_PrivateKey(out, hierarchy().signer.key.get(), nullptr, nullptr, 0, nullptr,
                             nullptr);
        std::fclose(out);
        guards_.emplace_back("TALVORA_PKCS11_MODULES", TEST_FAKE_TOKEN_MODULE);
        guards_.emplace_back("FAKE_TOKEN_CERTIFICATE", certificate_file.string());
        guards_.emplace_back("FAKE_TOKEN_KEY", key_file.string());
        guards_.emplace_back("FAKE_TOKEN_STATE", state);
    }
    certificate const& signer() const { return hierarchy().signer.cert; }

    testing::answering_prompt prompt;

private:
    std::deque<testing::env_guard> guards_;
};

TEST_F(token_state_test, a_reader_with_a_pin_pad_logs_in_without_asking) {
    use_token("pin_pad");
    auto const context = signer().context(false, true);
    EXPECT_EQ(context.info().name, L"Fake card");
    EXPECT_EQ(context.info().reader, L"Fake reader");
    EXPECT_TRUE(testing::signs_verifiably(context, signer()));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(token_state_test, a_locked_token_fails_without_asking) {
    use_token("locked");
    auto const locked = raised_by([&] { signer().context(false, true); });
    EXPECT_EQ(locked.message(), L"Error acquiring cryptography service provider context");
    EXPECT_EQ(locked.code(), error_code::scard_w_chv_blocked);
    EXPECT_THAT(utils::wide_to_utf8(locked.details()), HasSubstr("token is locked"));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(token_state_test, a_wrong_pin_says_that_few_tries_are_left) {
    use_token("");
    prompt.answers = {"0000"};
    auto const wrong = raised_by([&] { signer().context(false, true); });
    EXPECT_EQ(wrong.code(), error_code::scard_w_wrong_chv);
    EXPECT_THAT(utils::wide_to_utf8(wrong.details()),
                HasSubstr("The PIN is not correct. A wrong PIN was entered before"));
}

TEST_F(token_state_test, a_wrong_pin_on_the_last_try_locks_the_token_for_good) {
    use_token("final_try");
    prompt.answers = {"0000", right_pin};
    EXPECT_EQ(raised_by([&] { signer().context(false, true); }).code(),
              error_code::scard_w_chv_blocked);
    EXPECT_EQ(raised_by([&] { signer().context(false, true); }).code(),
              error_code::scard_w_chv_blocked);
    EXPECT_EQ(prompt.asked.size(), 1u);
}

// What the token says before the PIN is typed reaches the prompt.
class pin_warning_test : public token_state_test,
                         public ::testing::WithParamInterface<std::pair<char const*, pin_warning>> {
};

TEST_P(pin_warning_test, the_tokens_warning_reaches_the_prompt) {
    use_token(GetParam().first);
    prompt.answers = {right_pin};
    EXPECT_NO_THROW(signer().context(false, true));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].kind, secret_kind::token_pin);
    EXPECT_EQ(prompt.asked[0].token_label, L"Fake card");
    EXPECT_EQ(prompt.asked[0].warning, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(token_states, pin_warning_test,
                         ::testing::Values(std::pair{"", pin_warning::none},
                                           std::pair{"count_low", pin_warning::count_low},
                                           std::pair{"final_try", pin_warning::final_try}));

} // namespace
} // namespace talvora::pki

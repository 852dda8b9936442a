/*
 * Points the store folder variable at a fresh temporary folder and installs a scripted, counting
 * passphrase prompt, restoring the previous prompt when the test ends.
 */
#include "support/store_fixture.hpp"

namespace talvora::testing {

store_fixture::store_fixture() : store_dir_{"TALVORA_STORE_DIR", folder_.path().string()} {
    previous_ = pki::set_passphrase_prompt(
        [this](pki::passphrase_request const&, utils::secret_buffer& passphrase) {
            ++prompts;
            // With no answer set the prompt declines; otherwise it reports whatever assigning the
            // answer returns.
            return passphrase_answer && passphrase.assign(*passphrase_answer);
        });
}

store_fixture::~store_fixture() {
    pki::set_passphrase_prompt(previous_);
}

} // namespace talvora::testing

#include "talvora/pki/passphrase_prompt.hpp"

#include <mutex>

namespace talvora::pki {
namespace {

struct prompt_slot {
    std::mutex mutex;
    passphrase_prompt prompt;
};

prompt_slot& slot() {
    static prompt_slot instance;
    return instance;
}

} // namespace

passphrase_prompt set_passphrase_prompt(passphrase_prompt prompt) {
    auto& s = slot();
    std::scoped_lock lock{s.mutex};
    std::swap(s.prompt, prompt);
    return prompt;
}

bool ask_passphrase(passphrase_request const& request, utils::secret_buffer& passphrase) {
    passphrase_prompt prompt;
    {
        auto& s = slot();
        std::scoped_lock lock{s.mutex};
        prompt = s.prompt;
    }
    return prompt && prompt(request, passphrase);
}

} // namespace talvora::pki

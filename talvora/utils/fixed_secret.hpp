#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include <openssl/crypto.h>

namespace talvora::utils {

// A secret of at most `Capacity` characters in storage of its own, always followed by a
// terminating zero. It never allocates, cannot be copied or moved (so no copy of the secret
// is left anywhere), and is overwritten with zeros by clear() and when it goes.
template <typename Char, std::size_t Capacity>
class fixed_secret {
public:
    static constexpr std::size_t capacity = Capacity;

    fixed_secret() noexcept { clear(); }
    fixed_secret(fixed_secret const&) = delete;
    fixed_secret& operator=(fixed_secret const&) = delete;
    ~fixed_secret() { clear(); }

    // Keeps at most `capacity` characters; returns false when the text was longer.
    bool assign(std::basic_string_view<Char> text) noexcept {
        clear();
        auto const kept = std::min(text.size(), capacity);
        std::copy_n(text.data(), kept, chars_.data());
        return kept == text.size();
    }

    void clear() noexcept { OPENSSL_cleanse(chars_.data(), sizeof(chars_)); }

    // The whole storage, terminator included, for a prompt that writes into it.
    Char* data() noexcept { return chars_.data(); }
    Char const* data() const noexcept { return chars_.data(); }
    std::size_t storage_size() const noexcept { return chars_.size(); }

    // The characters up to the first zero.
    std::basic_string_view<Char> view() const noexcept {
        auto const end = std::find(chars_.begin(), chars_.end() - 1, Char{});
        return {chars_.data(), static_cast<std::size_t>(end - chars_.begin())};
    }

    bool is_zero() const noexcept {
        return std::ranges::all_of(chars_, [](Char c) { return c == Char{}; });
    }

private:
    std::array<Char, Capacity + 1> chars_;
};

} // namespace talvora::utils

#pragma once

#include "talvora/pdf/octet_lexer.hpp"
#include "talvora/pdf/token.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace talvora::pdf::testing {

// Every token the lexer delivers for `input`, one "class@start+length=value" per token,
// joined by spaces; the value is shown for numbers, names and strings.
inline std::string token_dump(std::string_view input, std::uint64_t stream_length = 0) {
    class recorder final : public parsing::octet::token_sink {
    public:
        explicit recorder(std::uint64_t length) : length_{length} {}
        void on_token(parsing::octet::token const& t) override {
            auto const wide = parsing::octet::name(t.kind);
            dump += (dump.empty() ? "" : " ") + std::string(wide.begin(), wide.end()) + "@" +
                    std::to_string(t.start) + "+" + std::to_string(t.length);
            using parsing::octet::token_class;
            if (t.kind == token_class::integer) {
                dump += "=" + std::to_string(t.number);
            } else if (t.kind == token_class::floating_point || t.kind == token_class::name ||
                       t.kind == token_class::string) {
                dump += "=" + t.text;
            }
        }
        std::uint64_t stream_length() const override { return length_; }
        std::string dump;

    private:
        std::uint64_t length_;
    } sink{stream_length};
    parsing::octet::octet_lexer lexer{sink};
    lexer.feed({reinterpret_cast<std::uint8_t const*>(input.data()), input.size()}, 0);
    lexer.finish(input.size());
    return sink.dump;
}

} // namespace talvora::pdf::testing

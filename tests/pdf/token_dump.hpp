#pragma once

#include "talvora/pdf/octet_lexer.hpp"
#include "talvora/pdf/token.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace talvora::pdf::testing {

// Every token the lexer delivers for `input`, one "class@start+length=value" per token,
// joined by spaces; the value is shown for numbers, names and strings. The input is fed in
// pieces of `piece` octets: fed one octet at a time, every token is decided by the
// recognisers octet by octet, since none can be read at once.
inline std::string token_dump(std::string_view input, std::uint64_t stream_length = 0,
                              std::size_t piece = std::string_view::npos) {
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
                dump += "=" + std::string{t.text};
            }
        }
        std::uint64_t stream_length() const override { return length_; }
        std::string dump;

    private:
        std::uint64_t length_;
    } sink{stream_length};
    parsing::octet::octet_lexer lexer{sink};
    for (std::size_t at = 0; at < input.size(); at += piece) {
        std::string_view const part = input.substr(at, piece);
        lexer.feed({reinterpret_cast<std::uint8_t const*>(part.data()), part.size()}, at);
    }
    lexer.finish(input.size());
    return sink.dump;
}

} // namespace talvora::pdf::testing

// Any bytes as a PDF file. The lexer's tokens must tile the input in order, and be the same
// whether they are read at once, in pieces or decided by the recognisers octet by octet; the
// single scan must finish without an error of any kind; reading through the cross-reference data
// (tables, streams, object streams, the page tree) must give consistent facts or be refused
// with our error.

#include "fuzz_support.hpp"
#include "talvora/pdf/octet_lexer.hpp"
#include "talvora/pdf/scan.hpp"
#include "talvora/pdf/single_pass_scan.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

using talvora::fuzz::completes;
using talvora::fuzz::require;
using namespace talvora::pdf;

namespace {

// A delivered token with its own copy of the text the lexer lent it.
struct kept_token {
    parsing::octet::token token;
    std::string text;
};

// Checks that tokens come in order, without overlap, inside the input, and keeps them.
class token_record final : public parsing::octet::token_sink {
public:
    explicit token_record(std::size_t size) : size_{size} {}
    void on_token(parsing::octet::token const& t) override {
        require(t.start >= end_, "tokens do not overlap and come in order");
        require(t.length > 0, "a token has octets");
        require(t.end() <= size_, "a token lies inside the input");
        end_ = t.end();
        kept_token& kept = tokens.emplace_back(kept_token{t, std::string{t.text}});
        kept.token.text = {};
    }
    std::uint64_t stream_length() const override { return 3; }

    std::vector<kept_token> tokens;

private:
    std::size_t size_;
    std::uint64_t end_ = 0;
};

bool same(kept_token const& kept_a, kept_token const& kept_b) {
    auto const& a = kept_a.token;
    auto const& b = kept_b.token;
    return a.kind == b.kind && a.start == b.start && a.length == b.length && a.number == b.number &&
           a.second == b.second && kept_a.text == kept_b.text;
}

// The tokens of the input fed in pieces of `piece` octets.
std::vector<kept_token> tokens_of(std::span<std::uint8_t const> input, std::size_t piece) {
    token_record record{input.size()};
    parsing::octet::octet_lexer lexer{record};
    for (std::size_t at = 0; at < input.size(); at += piece) {
        lexer.feed(input.subspan(at, std::min(piece, input.size() - at)), at);
    }
    lexer.finish(input.size());
    return std::move(record.tokens);
}

void check_facts(pdf_update_basis const& basis, std::size_t size) {
    require(basis.root_object.number > 0 && basis.page_object.number > 0,
            "a read file has a catalog and a page");
    require(basis.catalog_dictionary.starts_with("<</Type/Catalog "),
            "the catalog text starts with its type");
    require(basis.page_dictionary.starts_with("<</Type/Page "),
            "the page text starts with its type");
    require(basis.next_object_number > static_cast<std::uint32_t>(basis.root_object.number) &&
                basis.next_object_number > static_cast<std::uint32_t>(basis.page_object.number) &&
                basis.next_object_number > static_cast<std::uint32_t>(basis.info_object.number),
            "new objects are numbered above every object the update rewrites");
    require(basis.previous_xref_offset > 0 && basis.previous_xref_offset < size,
            "the previous cross-reference section lies in the file");
    require(basis.next_generation == 0, "new objects have generation 0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // Tokens read at once where the octets decide them are the tokens the recognisers
    // decide octet by octet.
    std::span<std::uint8_t const> const input{data, size};
    auto const whole = tokens_of(input, std::max<std::size_t>(size, 1));
    auto const octet_by_octet = tokens_of(input, 1);
    require(std::ranges::equal(whole, octet_by_octet, same),
            "the same tokens, read at once or octet by octet");
    // Pieces a little longer than a word cut runs of tokens read at once.
    require(std::ranges::equal(whole, tokens_of(input, 13), same),
            "the same tokens, read at once or in pieces");

    memory_source const source{{data, size}};
    // The single scan raises nothing: any exception escapes and stops the fuzzer.
    static_cast<void>(scan_single_pass(source));
    std::optional<pdf_update_basis> read;
    if (completes([&] { read = read_update_basis(source); })) {
        check_facts(*read, size);
    }
    return 0;
}

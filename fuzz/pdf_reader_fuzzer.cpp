// Any bytes as a PDF file. The lexer's tokens must tile the input in order; the single
// scan must finish without an error of any kind; reading through the cross-reference data
// (tables, streams, object streams, the page tree) must give consistent facts or be refused
// with our error.

#include "fuzz_support.hpp"
#include "talvora/pdf/octet_lexer.hpp"
#include "talvora/pdf/scan.hpp"
#include "talvora/pdf/single_pass_scan.hpp"

#include <cstdint>
#include <optional>

using talvora::fuzz::completes;
using talvora::fuzz::require;
using namespace talvora::pdf;

namespace {

// Checks that tokens come in order, without overlap, inside the input.
class tiling_check final : public parsing::octet::token_sink {
public:
    explicit tiling_check(std::size_t size) : size_{size} {}
    void on_token(parsing::octet::token const& t) override {
        require(t.start >= end_, "tokens do not overlap and come in order");
        require(t.length > 0, "a token has octets");
        require(t.end() <= size_, "a token lies inside the input");
        end_ = t.end();
    }
    std::uint64_t stream_length() const override { return 3; }

private:
    std::size_t size_;
    std::uint64_t end_ = 0;
};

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
    tiling_check tiling{size};
    parsing::octet::octet_lexer lexer{tiling};
    lexer.feed({data, size}, 0);
    lexer.finish(size);

    memory_source const source{{data, size}};
    // The single scan raises nothing: any exception escapes and stops the fuzzer.
    static_cast<void>(scan_single_pass(source));
    std::optional<pdf_update_basis> read;
    if (completes([&] { read = read_update_basis(source); })) {
        check_facts(*read, size);
    }
    return 0;
}

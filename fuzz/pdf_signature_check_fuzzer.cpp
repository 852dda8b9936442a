// Any bytes as a signed PDF file. Checking its signatures must finish without an error of
// any kind but a damaged file's; a sound byte range lies inside the file, and a signature is
// valid only over a sound one.

#include "fuzz_support.hpp"
#include "talvora/pdf/checking/pdf_verification.hpp"

#include <cstdint>

using talvora::fuzz::completes;
using talvora::fuzz::require;
using namespace talvora::pdf;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    memory_source const source{{data, size}};
    checking::pdf_verification verification;
    if (!completes([&] { verification = checking::verify_pdf_signatures(source); })) {
        return 0;
    }
    require(verification.structure.checked, "the file's structure was judged");
    require(verification.structure.valid || verification.signatures.empty(),
            "a file that cannot be read lists no signature");
    for (auto const& each : verification.signatures) {
        require(!each.byte_range.sound || each.byte_range.covered_end <= size,
                "a sound byte range lies inside the file");
        require(!each.signature->valid || each.byte_range.sound,
                "a valid signature has a sound byte range");
    }
    require(verification.signed_size() <= size, "the signed revision lies inside the file");
    return 0;
}

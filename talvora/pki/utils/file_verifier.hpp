#pragma once

#include "talvora/pki/csp.hpp"
#include "talvora/pki/utils/verification_results.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace talvora::pki {

// Checks a document against everything recorded about it: the hash, signature and
// timestamp entries of its archive and the detached companion files beside it (".cer" with
// ".tvasig" or ".tvap1s", ".tvatsp"). Each valid signature also learns whether its signer
// is trusted (signature_verification_result::signer_trusted).
//
// Archives are input anyone can edit: each entry is read whole only up to
// data::max_entry_size, and at most max_checked_entries entries of each kind are checked,
// so a hostile archive costs bounded memory and time; its failures are reported in the
// results.
class file_verifier {
public:
    static constexpr std::size_t max_checked_entries = 1000;

    // `known` certificates are tried before any certificate found in an archive.
    explicit file_verifier(std::vector<certificate> known, csp context = acquire());

    // Verifies `document` into `results`, unless they are already checked and valid and
    // `force` is not set. `archive` replaces the document's own archive (merging reads the
    // evidence of another copy this way). Fails only when the document cannot be read.
    void operator()(std::filesystem::path const& document, file_verification_results& results,
                    bool force, std::optional<std::filesystem::path> const& archive = {}) const;

private:
    std::vector<certificate> known_;
    csp context_;
};

// The verifier the signer program uses: the built-in publisher certificate is known.
file_verifier make_file_verifier();

} // namespace talvora::pki

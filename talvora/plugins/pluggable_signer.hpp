#pragma once

#include "talvora/plugins/signer_plugin.hpp"

#include <filesystem>
#include <vector>

namespace talvora::plugins {

// The signer plug-ins of one batch used as one signer: every plug-in that accepts a file
// signs it, in list order. A plug-in makes its file signer at the first file it accepts,
// once for the batch; everything is let go with the pluggable_signer (file signers first,
// then each plug-in's cleanup, then its library).
class pluggable_signer {
public:
    explicit pluggable_signer(std::vector<signer_plugin> plugins) : plugins_{std::move(plugins)} {}

    // Raises what a plug-in reports, or "Error signing file" (code 50) when none accepts
    // the file.
    void sign(std::filesystem::path const& file);

private:
    std::vector<signer_plugin> plugins_;
};

} // namespace talvora::plugins

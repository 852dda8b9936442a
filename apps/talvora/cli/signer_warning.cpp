/*
 * Before signing, checks the signer's certificate against the current clock to whole seconds. When
 * its status is not good, prints one warning with the certificate's display name, thumbprint and
 * status text, and returns without stopping the signing.
 */
#include "cli/signer_warning.hpp"

#include "cli/report.hpp"
#include "talvora/pki/certificate_trust.hpp"

#include <chrono>

namespace talvora::cli {

void warn_about_signer(pki::certificate const& signer) {
    auto const now =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    auto const status = signer.status_at(now);
    if (pki::good_status(status)) {
        return;
    }
    // Texts from the certificate go in through outside, apart from the tool's own words around
    // them.
    print_warning(output_line{}
                      .own("the signer's certificate \"")
                      .outside(signer.name(pki::name_kind::display))
                      .own("\" (")
                      .outside(signer.thumbprint())
                      .own("): ")
                      .outside(pki::status_text(status))
                      .own("; signing anyway, but verification will not trust this signer"));
}

} // namespace talvora::cli

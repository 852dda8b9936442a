#pragma once

#include "support/temp_folder.hpp"
#include "support/test_pki.hpp"
#include "talvora/octet_buffer.hpp"

#include <string>
#include <string_view>

namespace talvora::testing {

// A timestamp authority driven through the openssl command line (`openssl ts`), with the
// test hierarchy's TSA certificate: replies made by a tool we did not write.
class openssl_tsa {
public:
    explicit openssl_tsa(issued const& authority = hierarchy().tsa);

    // A granted reply (TimeStampResp, DER) for the SHA-1 hash of `document`.
    octet_buffer reply_for(std::string_view document) const;

    // The token (ContentInfo, DER) of a reply for `document`.
    octet_buffer token_for(std::string_view document) const;

    std::filesystem::path const& folder() const { return folder_.path(); }

private:
    void run(std::string const& arguments) const;

    temp_folder folder_;
};

// The SignedData inside a ContentInfo, as timestamp verification opens it.
octet_buffer signed_data_of(octet_buffer const& content_info);

// Runs a command line and returns its exit status.
int run_quietly(std::string const& command_line);

} // namespace talvora::testing

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/utils/url.hpp"

#include <gtest/gtest.h>

namespace talvora::utils {
namespace {

TEST(url, splits_the_parts_a_request_needs) {
    struct row {
        std::wstring_view text;
        std::wstring_view scheme;
        std::wstring_view host;
        std::uint16_t port;
        std::wstring_view path;
        std::wstring_view extra;
    };
    for (auto const& r : {
             row{L"https://freetsa.org/tsr", L"https", L"freetsa.org", 443, L"/tsr", L""},
             row{L"http://tsa.example", L"http", L"tsa.example", 80, L"/", L""},
             row{L"http://127.0.0.1:8080/a/b?x=1&y=2#part", L"http", L"127.0.0.1", 8080, L"/a/b",
                 L"?x=1&y=2"},
             row{L"HTTPS://user:secret@Tsa.Example:8443/tsr", L"https", L"Tsa.Example", 8443,
                 L"/tsr", L""},
             row{L"http://[::1]:3161/", L"http", L"[::1]", 3161, L"/", L""},
         }) {
        url const parsed{r.text};
        EXPECT_EQ(parsed.text(), r.text);
        EXPECT_EQ(parsed.scheme(), r.scheme);
        EXPECT_EQ(parsed.host_name(), r.host);
        EXPECT_EQ(parsed.port(), r.port);
        EXPECT_EQ(parsed.path(), r.path);
        EXPECT_EQ(parsed.extra_info(), r.extra);
        EXPECT_EQ(parsed.is_https(), r.scheme == L"https");
    }
}

TEST(url, rejects_what_cannot_be_requested) {
    struct row {
        std::wstring_view text;
        std::uint32_t code;
    };
    for (auto const& [text, code] : {
             row{L"", error_code::winhttp_invalid_url},
             row{L"not a url", error_code::winhttp_invalid_url},
             row{L"http://", error_code::winhttp_invalid_url},
             row{L"http://host:99999/", error_code::winhttp_invalid_url},
             row{L"ftp://host/file", error_code::winhttp_unrecognized_scheme},
             row{L"file:///etc/passwd", error_code::winhttp_unrecognized_scheme},
         }) {
        try {
            url{text};
            ADD_FAILURE() << "accepted " << std::string(text.begin(), text.end());
        } catch (winapi_error const& error) {
            EXPECT_EQ(error.message(), L"Error parsing url");
            EXPECT_EQ(error.code(), code) << std::string(text.begin(), text.end());
        }
    }
}

} // namespace
} // namespace talvora::utils

// Authority URLs come from the command line and from the settings file. Any text must
// either parse or be refused with our error, and a parsed URL must give the parts a request
// is made of (an IPv6 host in its brackets): put together again, they must parse to the same
// parts.

#include "fuzz_support.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/url.hpp"

#include <optional>
#include <string>

using talvora::fuzz::completes;
using talvora::fuzz::require;
using talvora::utils::url;

namespace {

bool same_parts(url const& a, url const& b) {
    return a.scheme() == b.scheme() && a.host_name() == b.host_name() && a.port() == b.port() &&
           a.path() == b.path() && a.extra_info() == b.extra_info();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::wstring const text =
        talvora::text::utf8_to_wide_lenient({reinterpret_cast<char const*>(data), size});
    std::optional<url> parsed;
    if (!completes([&] { parsed.emplace(text); })) {
        return 0;
    }
    require(parsed->text() == text, "a URL keeps its text");
    require(parsed->scheme() == L"http" || parsed->scheme() == L"https", "a URL is http or https");
    require(parsed->is_https() == (parsed->scheme() == L"https"), "https is told apart");
    auto const& host = parsed->host_name();
    require(!host.empty(), "a URL names a host");
    require(host.find(L':') == std::wstring::npos ||
                (host.starts_with(L'[') && host.ends_with(L']')),
            "a host with a colon is an IPv6 address in brackets");
    require(parsed->port() != 0, "a URL has a port");
    require(parsed->path().starts_with(L'/'), "a path starts with a slash");
    require(parsed->extra_info().empty() || parsed->extra_info().starts_with(L'?'),
            "the extra information is a query");

    std::wstring const rebuilt = parsed->scheme() + L"://" + parsed->host_name() + L":" +
                                 std::to_wstring(parsed->port()) + parsed->path() +
                                 parsed->extra_info();
    std::optional<url> reparsed;
    require(completes([&] { reparsed.emplace(rebuilt); }), "the parts of a URL make a URL");
    require(same_parts(*parsed, *reparsed), "the parts of a URL make the same URL again");
    return 0;
}

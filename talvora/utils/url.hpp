#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvora::utils {

// An http or https URL split into the parts a request needs. User name and password, when
// the text has them, are not kept; neither is the fragment, which is never sent.
class url {
public:
    // Fails with "Error parsing url" (code 12005 for a malformed URL, 12006 for a scheme
    // other than http and https).
    explicit url(std::wstring_view text);

    std::wstring const& text() const noexcept { return text_; }
    std::wstring const& scheme() const noexcept { return scheme_; }
    std::wstring const& host_name() const noexcept { return host_name_; }
    // The explicit port, else the scheme's default.
    std::uint16_t port() const noexcept { return port_; }
    // Always starts with "/".
    std::wstring const& path() const noexcept { return path_; }
    // "?" followed by the query; empty when there is none.
    std::wstring const& extra_info() const noexcept { return extra_info_; }
    bool is_https() const noexcept { return scheme_ == L"https"; }

private:
    std::wstring text_;
    std::wstring scheme_;
    std::wstring host_name_;
    std::uint16_t port_ = 0;
    std::wstring path_;
    std::wstring extra_info_;
};

} // namespace talvora::utils

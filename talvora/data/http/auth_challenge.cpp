/*
 * Finds the realm a server names in its WWW-Authenticate challenge for one scheme, so a
 * credentials prompt can show it. challenge_realm checks that a header value starts with the
 * wanted scheme, then walks its auth-params with param_reader until a "realm" parameter appears.
 * read_challenge walks every WWW-Authenticate header libcurl kept for the request's last response
 * and stops at the first one that yields a realm. The server part of the request URL fills the
 * challenge's server field.
 */
#include "talvora/data/http/auth_challenge.hpp"

#include "talvora/data/http/handles.hpp"
#include "talvora/text/utf.hpp"

#include <algorithm>

namespace talvora::data::http {
namespace {

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t';
}

// Printable ASCII above the space, minus the separators listed. In `realm="x"`, the token `realm`
// ends at '='.
bool is_token_char(char c) noexcept {
    return c > ' ' && c < 0x7F &&
           std::string_view{"\"(),/:;<=>?@[\\]{}"}.find(c) == std::string_view::npos;
}

// Only ASCII letters are folded. std::ranges::equal also requires equal lengths, so "basic"
// matches "Basic" but not "Basic2".
bool same_ignoring_case(std::string_view a, std::string_view b) noexcept {
    auto const lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Reads the auth-params of one challenge from `rest`, one at a time.
class param_reader {
public:
    explicit param_reader(std::string_view rest) : rest_{rest} {}

    // The next parameter; nothing at the end or where the text is no auth-param.
    std::optional<std::pair<std::string_view, std::string>> next() {
        // Skipping commas as well as spaces lets `a=1, ,b=2` be read as two parameters.
        skip([](char c) { return is_space(c) || c == ','; });
        auto const name = take_token();
        skip(is_space);
        // A missing name or '=' ends the reading, so nothing after unparseable text is ever looked
        // at.
        if (name.empty() || !take('='))
            return std::nullopt;
        skip(is_space);
        // An unquoted value may be empty: `realm=,` gives an empty string.
        auto value = peek('"') ? take_quoted() : std::optional{std::string{take_token()}};
        if (!value)
            return std::nullopt;
        return std::pair{name, std::move(*value)};
    }

private:
    template <typename Predicate>
    void skip(Predicate predicate) {
        while (!rest_.empty() && predicate(rest_.front()))
            rest_.remove_prefix(1);
    }

    bool peek(char c) const noexcept { return !rest_.empty() && rest_.front() == c; }

    bool take(char c) noexcept {
        if (!peek(c))
            return false;
        rest_.remove_prefix(1);
        return true;
    }

    std::string_view take_token() {
        auto const end = std::ranges::find_if_not(rest_, is_token_char);
        auto const length = static_cast<std::size_t>(end - rest_.begin());
        auto const token = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return token;
    }

    // A quoted-string with its backslash escapes undone; nothing when it is not closed.
    std::optional<std::string> take_quoted() {
        // The quote is known to be there, because next() checked it with peek.
        take('"');
        std::string value;
        while (!rest_.empty()) {
            char const c = rest_.front();
            rest_.remove_prefix(1);
            if (c == '"')
                return value;
            // A backslash makes the next character literal: `"a\"b"` gives a"b. A backslash at the
            // very end leaves the string unclosed.
            if (c == '\\') {
                if (rest_.empty())
                    break;
                value += rest_.front();
                rest_.remove_prefix(1);
            } else {
                value += c;
            }
        }
        return std::nullopt;
    }

    std::string_view rest_;
};

// "https://host:port" of a request URL, without the path.
std::wstring server_of(std::string_view url) {
    auto const authority = url.find("://");
    auto const path = url.find('/', authority == std::string_view::npos ? 0 : authority + 3);
    return text::utf8_to_wide_lenient(url.substr(0, path));
}

} // namespace

std::optional<std::string> challenge_realm(std::string_view header, std::string_view scheme) {
    auto const scheme_end = std::ranges::find_if_not(header, is_token_char);
    auto const named = header.substr(0, static_cast<std::size_t>(scheme_end - header.begin()));
    // The scheme must be followed by the end or a space. "Basic,realm=x" fails because ',' ends
    // the token but is not a space.
    if (!same_ignoring_case(named, scheme) ||
        (scheme_end != header.end() && !is_space(*scheme_end)))
        return std::nullopt;
    param_reader params{header.substr(named.size())};
    // The first realm wins, and parameter names are compared without case.
    while (auto param = params.next())
        if (same_ignoring_case(param->first, "realm"))
            return std::move(param->second);
    return std::nullopt;
}

auth_challenge read_challenge(request_handle const& request, auth_scheme scheme) {
    // The realm stays empty unless a matching header is found.
    auth_challenge challenge{server_of(request.url), {}, scheme};
    auto const name = text::wide_to_utf8_lenient(auth_scheme_name(scheme));
    curl_header* header = nullptr;
    for (std::size_t index = 0; curl_easy_header(request.easy.get(), "WWW-Authenticate", index,
                                                 CURLH_HEADER, -1, &header) == CURLHE_OK;
         ++index) {
        if (auto realm = challenge_realm(header->value, name)) {
            challenge.realm = text::utf8_to_wide_lenient(*realm);
            break;
        }
        // header->amount is how many instances of this header exist, so the loop stops after the
        // last one.
        if (index + 1 >= header->amount)
            break;
    }
    return challenge;
}

} // namespace talvora::data::http

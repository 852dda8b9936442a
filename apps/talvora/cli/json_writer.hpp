#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora::cli {

// Writes JSON text into a string, indented by two spaces per level. Strings are taken as
// UTF-8: control characters, quotes, backslashes, U+2028 and U+2029 are escaped, and every
// byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD, so the output is
// always valid JSON whatever a file name or a certificate holds.
class json_writer {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();

    // The name of the next member of the current object.
    void key(std::string_view name);

    void string(std::string_view utf8);
    void string(std::wstring_view text);
    void boolean(bool value);
    void number(std::int64_t value);
    void null();

    std::string const& text() const noexcept { return out_; }

    // Hands over the text written since the last call, for output printed as it is made;
    // what follows goes on from where it ended.
    std::string take_text() noexcept { return std::exchange(out_, {}); }

private:
    void before_value();
    void close(char bracket);

    std::string out_;
    std::vector<bool> has_members_; // per open object or array
    bool after_key_ = false;
};

// `text` as a JSON string literal, quotes included.
std::string json_quoted(std::string_view utf8);

} // namespace talvora::cli

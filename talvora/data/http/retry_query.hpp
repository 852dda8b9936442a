#pragma once

#include <functional>
#include <string>

namespace talvora::data::http {

// Asks the user whether to try a failed request again: a question with the caption and the
// failure's text, answered Retry (true) or Cancel. Each program installs its own.
using retry_question = std::function<bool(std::wstring const& caption, std::wstring const& text)>;

// Installs `question` for the whole process and returns the one it replaces.
retry_question set_retry_question(retry_question question);

// Asks through the installed question with the caption "HTTP request failed"; false when
// none is installed.
bool default_failed_http_request_retry_query(std::wstring const& text);

} // namespace talvora::data::http

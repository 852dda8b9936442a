/*
 * Keeps one retry question for the whole process in a function-local static hook:
 * set_retry_question swaps it in, and the default query reads it and asks it with the translated
 * "HTTP request failed" caption.
 */
#include "talvora/data/http/retry_query.hpp"

#include "talvora/localisation/translate.hpp"
#include "talvora/process_hook.hpp"

namespace talvora::data::http {
namespace {

constexpr localisation::catalogue_message request_failed{{.sorvane = 113, .dormisk = 139},
                                                         L"HTTP request failed"};

process_hook<retry_question>& installed_question() {
    static process_hook<retry_question> hook;
    return hook;
}

} // namespace

retry_question set_retry_question(retry_question question) {
    return installed_question().set(std::move(question));
}

bool default_failed_http_request_retry_query(std::wstring const& text) {
    auto const question = installed_question().get();
    // An empty std::function counts as none installed, so the answer is false and nothing is
    // asked.
    return question && question(localisation::translate(request_failed), text);
}

} // namespace talvora::data::http

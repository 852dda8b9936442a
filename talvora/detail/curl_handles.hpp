#pragma once

#include "talvora/detail/deleter.hpp"

#include <memory>

#include <curl/curl.h>

// Owners of libcurl objects, one alias per type. Never free these by hand.
namespace talvora::detail {

inline void free_curl_string(char* text) noexcept {
    curl_free(text);
}

using curl_ptr = std::unique_ptr<CURL, c_deleter<curl_easy_cleanup>>;
using curl_multi_ptr = std::unique_ptr<CURLM, c_deleter<curl_multi_cleanup>>;
using curl_share_ptr = std::unique_ptr<CURLSH, c_deleter<curl_share_cleanup>>;
using curl_slist_ptr = std::unique_ptr<curl_slist, c_deleter<curl_slist_free_all>>;
using curl_string_ptr = std::unique_ptr<char, c_deleter<free_curl_string>>;
using curl_url_ptr = std::unique_ptr<CURLU, c_deleter<curl_url_cleanup>>;

} // namespace talvora::detail

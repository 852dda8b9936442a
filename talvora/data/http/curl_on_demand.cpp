// libcurl, with the thirty-odd libraries of its protocols, is opened when the first request
// needs it, not at every program start: most commands never speak HTTP, and loading and
// relocating those libraries took half of a start. The suite's library defines here each
// libcurl function it calls, with libcurl's own declaration, forwarding to the copy in the
// opened library. The linker keeps these definitions inside the suite's library, so nothing
// else in the process can bind to them.

// The checking macros would replace the variadic functions' names defined below.
#define CURL_DISABLE_TYPECHECK

#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/text/utf.hpp"

#include <cstdarg>
#include <dlfcn.h>
#include <string>

#include <curl/curl.h>

namespace talvora::detail {
namespace {

constexpr char const* library_name = "libcurl.so.4";

constexpr localisation::catalogue_message error_loading_http_library{
    localisation::uncatalogued, L"The HTTP library could not be loaded"};

[[noreturn]] void raise_loader_failure() {
    char const* const reason = ::dlerror();
    throw winapi_error{localisation::translate(error_loading_http_library),
                       text::utf8_to_wide_lenient(reason == nullptr ? library_name : reason),
                       error_code::winhttp_not_initialized};
}

// Opened once and never closed: libcurl's process-wide state lives until the process ends.
void* opened_library() {
    static void* const library = [] {
        void* const opened = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
        if (opened == nullptr) {
            raise_loader_failure();
        }
        return opened;
    }();
    return library;
}

template <class Function>
Function* function_in_library(char const* name) {
    void* const address = ::dlsym(opened_library(), name);
    if (address == nullptr) {
        raise_loader_failure();
    }
    return reinterpret_cast<Function*>(address);
}

} // namespace
} // namespace talvora::detail

// The opened library's copy of `name`, found at its first call.
#define TALVORA_CURL_FUNCTION(name)                                                                \
    static auto* const real = talvora::detail::function_in_library<decltype(::name)>(#name)

extern "C" {

CURLcode curl_global_init(long flags) {
    TALVORA_CURL_FUNCTION(curl_global_init);
    return real(flags);
}

void curl_free(void* pointer) {
    TALVORA_CURL_FUNCTION(curl_free);
    real(pointer);
}

curl_slist* curl_slist_append(curl_slist* list, char const* text) {
    TALVORA_CURL_FUNCTION(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    TALVORA_CURL_FUNCTION(curl_slist_free_all);
    real(list);
}

CURL* curl_easy_init() {
    TALVORA_CURL_FUNCTION(curl_easy_init);
    return real();
}

void curl_easy_cleanup(CURL* handle) {
    TALVORA_CURL_FUNCTION(curl_easy_cleanup);
    real(handle);
}

// Every option takes one argument, whose type the option's number range tells.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    TALVORA_CURL_FUNCTION(curl_easy_setopt);
    std::va_list arguments;
    va_start(arguments, option);
    CURLcode result = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT || option >= CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = real(handle, option, va_arg(arguments, void (*)()));
    } else {
        result = real(handle, option, va_arg(arguments, curl_off_t));
    }
    va_end(arguments);
    return result;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    TALVORA_CURL_FUNCTION(curl_easy_getinfo);
    std::va_list arguments;
    va_start(arguments, info);
    CURLcode const result = real(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
    TALVORA_CURL_FUNCTION(curl_easy_pause);
    return real(handle, bitmask);
}

CURLHcode curl_easy_header(CURL* handle, char const* name, std::size_t index, unsigned int origin,
                           int request, curl_header** header) {
    TALVORA_CURL_FUNCTION(curl_easy_header);
    return real(handle, name, index, origin, request, header);
}

CURLM* curl_multi_init() {
    TALVORA_CURL_FUNCTION(curl_multi_init);
    return real();
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    TALVORA_CURL_FUNCTION(curl_multi_cleanup);
    return real(multi);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    TALVORA_CURL_FUNCTION(curl_multi_add_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    TALVORA_CURL_FUNCTION(curl_multi_remove_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    TALVORA_CURL_FUNCTION(curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extra_count,
                          int timeout_ms, int* ready) {
    TALVORA_CURL_FUNCTION(curl_multi_poll);
    return real(multi, extra, extra_count, timeout_ms, ready);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    TALVORA_CURL_FUNCTION(curl_multi_info_read);
    return real(multi, left);
}

CURLSH* curl_share_init() {
    TALVORA_CURL_FUNCTION(curl_share_init);
    return real();
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
    TALVORA_CURL_FUNCTION(curl_share_cleanup);
    return real(share);
}

// What to share is an int; the lock functions are function pointers; the rest, pointers.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    TALVORA_CURL_FUNCTION(curl_share_setopt);
    std::va_list arguments;
    va_start(arguments, option);
    CURLSHcode result = CURLSHE_OK;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
        result = real(share, option, va_arg(arguments, int));
    } else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC) {
        result = real(share, option, va_arg(arguments, void (*)()));
    } else {
        result = real(share, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

CURLU* curl_url() {
    TALVORA_CURL_FUNCTION(curl_url);
    return real();
}

void curl_url_cleanup(CURLU* url) {
    TALVORA_CURL_FUNCTION(curl_url_cleanup);
    real(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags) {
    TALVORA_CURL_FUNCTION(curl_url_get);
    return real(url, part, text, flags);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, char const* text, unsigned int flags) {
    TALVORA_CURL_FUNCTION(curl_url_set);
    return real(url, part, text, flags);
}

} // extern "C"

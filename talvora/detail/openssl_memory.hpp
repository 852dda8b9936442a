#pragma once

// OpenSSL's heap memory is overwritten with zeros whenever OpenSSL frees or moves it.
// OpenSSL wipes most buffers that held secrets, but not all: its key decoders free the
// decrypted PKCS#8 form of a private key as it is. The wiping allocator catches every such
// copy. OpenSSL accepts another allocator only before its first allocation, so it is
// installed while the core library is loaded, before any code of the program runs.
namespace talvora::detail {

// Whether the wiping allocator is in place (false only if OpenSSL had allocated memory
// before the core library was loaded).
bool openssl_memory_is_wiped() noexcept;

} // namespace talvora::detail

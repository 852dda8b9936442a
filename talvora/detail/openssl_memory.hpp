#pragma once

// OpenSSL wipes most buffers that held secrets, but not all: its key decoders free the
// decrypted PKCS#8 form of a private key as it is. So OpenSSL's allocations go through
// functions of ours which, once a process holds key material, overwrite every block with
// zeros when OpenSSL frees or moves it. OpenSSL accepts other allocation functions only
// before its first allocation, so they are installed while the core library is loaded,
// before any code of the program runs; until wiping is started they cost nothing.
namespace talvora::detail {

// Wipes every block OpenSSL frees or moves from now on. False when the allocation
// functions are not in place (OpenSSL had allocated before the core library was loaded).
bool start_wiping_openssl_memory() noexcept;

} // namespace talvora::detail

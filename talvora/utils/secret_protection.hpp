#pragma once

// What a process does once it holds secrets. Repeating a call is harmless.
namespace talvora::utils {

// Keeps the process out of core dumps from now on: it is marked not dumpable (which also
// keeps other processes of the user from attaching to it), and its core size limit is set
// to zero, which the kernel's core files and the usual dump handlers (systemd-coredump,
// apport) honour even on systems set to dump processes marked not dumpable. For a process
// that is about to hold a passphrase or a password.
void disable_core_dumps() noexcept;

// For a process that is about to hold key material or a password in OpenSSL's memory (a
// key is unlocked, stored or imported): disable_core_dumps(), and every block of memory
// that OpenSSL frees or moves is wiped from now on.
void protect_key_material() noexcept;

} // namespace talvora::utils

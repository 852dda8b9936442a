#pragma once

namespace talvora::utils {

// Keeps the process out of core dumps from now on: it is marked not dumpable (which also
// keeps other processes of the user from attaching to it) and its core size limit is set
// to zero, which the dump handlers that the dumpable mark does not stop honour. A process
// calls it before it first holds a passphrase, a password or an unlocked key. Repeating
// the call is harmless.
void disable_core_dumps() noexcept;

} // namespace talvora::utils

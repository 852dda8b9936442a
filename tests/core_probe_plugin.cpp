// A shared object shaped like a plug-in: it links the core library and raises an error
// through the core's guard, which shows it with whatever presenter the process installed.
#include "talvora/error/exceptions.hpp"
#include "talvora/error/guard.hpp"

extern "C" bool talvora_probe_raise_through_guard() {
    return talvora::guarded_call([] { throw talvora::detailed_runtime_error{L"raised in the plug-in", L"details"}; },
                                 L"Unknown error", L"Error");
}

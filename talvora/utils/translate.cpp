#include "talvora/utils/translate.hpp"

namespace talvora {

std::wstring translate(int /*number*/, int /*entry*/, std::wstring_view default_text) {
    return std::wstring{default_text};
}

} // namespace talvora

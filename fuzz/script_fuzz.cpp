// The host-script parser over arbitrary text: it answers a parsed script or
// the first error with its line, never anything worse.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kdx::tool::ParsedScript script = kdx::tool::ParseScript(text);
    if (script.error && script.error->line < 0) {
        __builtin_trap();  // an error always names a line (0 or more)
    }
    return 0;
}

// The recording reader and the dump over arbitrary files: a recording is
// decoded up to its first damage and printed record by record, never read
// past its bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>

#include "dump.h"
#include "recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kdx::tool::rec::Recording recording =
        kdx::tool::rec::Parse(std::span<const uint8_t>(data, size));
    std::ostringstream out;
    std::ostringstream err;
    kdx::tool::DumpOptions options;
    options.raw = true;
    const int code = kdx::tool::DumpRecording(recording, "fuzz", options, out, err);
    if ((code == 0) != !recording.damage.has_value()) {
        __builtin_trap();  // the exit code says whether the file was damaged
    }
    return 0;
}

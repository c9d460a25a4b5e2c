// Rows of 8-bit colour indices turned into screen pixels through a 256-entry
// table of device values: the copy of a bitmap to a window. A plain routine
// runs on every processor; vector routines are chosen at run time by the
// features the processor reports, and give exactly the plain routine's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kdx::window {

constexpr int kRowLookupSize = 256;

// A table of device values, prepared for every storage width.
struct RowLookup {
    std::array<uint32_t, kRowLookupSize> values{};  // the device value of each index
    std::array<uint8_t, kRowLookupSize> bytes{};    // their low bytes, for one-byte screens
    bool identity = false;  // every index keeps its value: a one-byte row is a plain copy

    // Derives bytes and identity from values; call after values change.
    void Prepare();
};

// The code paths. kPlain converts one index at a time; kUnrolled eight a
// step; kAvx2 needs AVX2 (256-bit registers and byte shuffles).
enum class RowPath : uint8_t { kPlain, kUnrolled, kAvx2 };
inline constexpr std::array<RowPath, 3> kRowPaths{RowPath::kPlain, RowPath::kUnrolled,
                                                  RowPath::kAvx2};

// True when this processor can run the path.
bool RowPathSupported(RowPath path);
// The fastest path this processor runs for pixels of bytesPerPixel bytes.
RowPath FastestRowPath(int bytesPerPixel);

// Converts width indices of src into width pixels of bytesPerPixel bytes at
// out, each the low bytes of the index's device value, least significant
// first. Reads src[0, width) and writes out[0, width * bytesPerPixel) only;
// the two do not overlap.
using RowConverter = void (*)(uint8_t* out, const uint8_t* src, size_t width,
                              const RowLookup& lookup);

// The converter of one path for pixels of 1, 2, 3 or 4 bytes (anything else
// is taken as 1). A path the processor cannot run gives the plain converter;
// with an identity lookup a one-byte converter is a plain copy.
RowConverter SelectRowConverter(RowPath path, int bytesPerPixel, bool identity);

}  // namespace kdx::window

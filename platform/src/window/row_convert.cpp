// Row conversion: the plain routines, the unrolled routines, the AVX2
// routines and the choice between them.
//
// The AVX2 routines for screens of 2, 3 and 4 bytes a pixel look eight
// indices up with scalar loads inserted into one 256-bit register and narrow
// or pack the values with byte shuffles. For one-byte screens the 256-byte
// table is read as sixteen 16-byte pieces, each looked up with one byte
// shuffle over 32 pixels at once; the same lookup serves blocks of bytes
// (kdx/byte_lookup.h), with the pieces prepared once a block. Every vector
// routine ends its row with the plain routine, so it never reads or writes
// past the row.
#include "window/row_convert.h"

#include "kdx/byte_lookup.h"

#include <cstring>

#if defined(__x86_64__)
#define KDX_ROW_CONVERT_AVX2 1
#include <immintrin.h>
#else
#define KDX_ROW_CONVERT_AVX2 0
#endif

namespace kdx::window {
namespace {

constexpr size_t kVectorPixels = 8;    // 32-bit values in one 256-bit register
constexpr size_t kShufflePixels = 32;  // bytes in one 256-bit register
constexpr int kNibbleTables = 16;      // the 256-byte table as 16 pieces of 16
constexpr int kNibbleTableBytes = 16;

// ---- Plain routines: one index at a time --------------------------------------------

void LookUpBytesPlain(uint8_t* out, const uint8_t* src, size_t width, const uint8_t* table) {
    for (size_t x = 0; x < width; ++x) {
        out[x] = table[src[x]];
    }
}

void ConvertPlain1(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    LookUpBytesPlain(out, src, width, lookup.bytes.data());
}

void ConvertPlain2(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    for (size_t x = 0; x < width; ++x) {
        const auto v = static_cast<uint16_t>(lookup.values[src[x]]);
        std::memcpy(out + 2 * x, &v, 2);
    }
}

void ConvertPlain3(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    for (size_t x = 0; x < width; ++x) {
        const uint32_t v = lookup.values[src[x]];
        out[3 * x] = static_cast<uint8_t>(v);
        out[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    }
}

void ConvertPlain4(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    for (size_t x = 0; x < width; ++x) {
        std::memcpy(out + 4 * x, &lookup.values[src[x]], 4);
    }
}

template <int kBytes>
void ConvertPlainOf(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    if constexpr (kBytes == 2) {
        ConvertPlain2(out, src, width, lookup);
    } else if constexpr (kBytes == 3) {
        ConvertPlain3(out, src, width, lookup);
    } else {
        ConvertPlain4(out, src, width, lookup);
    }
}

// ---- Unrolled routines: eight pixels a step, one store each --------------------------
//
// The plain loops spend a taken branch on every pixel; eight pixels a step
// leave the loads and stores as the only limit.

constexpr size_t kStepPixels = 8;

template <int kBytes>
void StorePixel(uint8_t* out, uint32_t value) {
    std::memcpy(out, &value, kBytes);
}

// Each pixel of three bytes but the step's last is stored as four bytes; the
// fourth is overwritten by the next pixel.
template <>
void StorePixel<3>(uint8_t* out, uint32_t value) {
    std::memcpy(out, &value, 4);
}

template <int kBytes>
void ConvertUnrolled(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    size_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        uint8_t* o = out + kBytes * x;
        for (size_t i = 0; i + 1 < kStepPixels; ++i) {
            StorePixel<kBytes>(o + kBytes * i, lookup.values[src[x + i]]);
        }
        const uint32_t last = lookup.values[src[x + kStepPixels - 1]];
        std::memcpy(o + kBytes * (kStepPixels - 1), &last, kBytes);
    }
    ConvertPlainOf<kBytes>(out + kBytes * x, src + x, width - x, lookup);
}

// Four-byte pixels: the step's eight indices are read as one word, which
// leaves one table load and one store a pixel.
template <>
void ConvertUnrolled<4>(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    const uint32_t* values = lookup.values.data();
    size_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        uint64_t eight;
        std::memcpy(&eight, src + x, sizeof eight);
        uint8_t* o = out + 4 * x;
        std::memcpy(o, &values[eight & 0xFF], 4);
        std::memcpy(o + 4, &values[(eight >> 8) & 0xFF], 4);
        std::memcpy(o + 8, &values[(eight >> 16) & 0xFF], 4);
        std::memcpy(o + 12, &values[(eight >> 24) & 0xFF], 4);
        std::memcpy(o + 16, &values[(eight >> 32) & 0xFF], 4);
        std::memcpy(o + 20, &values[(eight >> 40) & 0xFF], 4);
        std::memcpy(o + 24, &values[(eight >> 48) & 0xFF], 4);
        std::memcpy(o + 28, &values[eight >> 56], 4);
    }
    ConvertPlain4(out + 4 * x, src + x, width - x, lookup);
}

template <>
void ConvertUnrolled<1>(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    size_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        for (size_t i = 0; i < kStepPixels; ++i) {
            out[x + i] = lookup.bytes[src[x + i]];
        }
    }
    ConvertPlain1(out + x, src + x, width - x, lookup);
}

// An identity table on a one-byte screen: the indices are the pixels.
void CopyIdentity(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& /*lookup*/) {
    if (width != 0) {
        std::memcpy(out, src, width);
    }
}

#if KDX_ROW_CONVERT_AVX2
// ---- AVX2 routines --------------------------------------------------------------------

// Eight indices looked up with scalar loads and put together with inserts:
// on processors with slow gathers (Zen 3 takes about twice as long for a
// gather as for eight loads) this leaves one table load a pixel and one
// 256-bit register for eight pixels. The indices are read four to a word.
[[gnu::target("avx2")]] inline __m128i Lookup4(uint32_t four, const uint32_t* values) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(values[four & 0xFF]));
    v = _mm_insert_epi32(v, static_cast<int>(values[(four >> 8) & 0xFF]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(values[(four >> 16) & 0xFF]), 2);
    return _mm_insert_epi32(v, static_cast<int>(values[four >> 24]), 3);
}

[[gnu::target("avx2")]] inline __m256i Lookup8(const uint8_t* src, const uint32_t* values) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, src, sizeof low);
    std::memcpy(&high, src + sizeof low, sizeof high);
    return _mm256_set_m128i(Lookup4(high, values), Lookup4(low, values));
}

[[gnu::target("avx2")]] void ConvertAvx2_4(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    const uint32_t* values = lookup.values.data();
    size_t x = 0;
    for (; x + 2 * kVectorPixels <= width; x += 2 * kVectorPixels) {
        const __m256i a = Lookup8(src + x, values);
        const __m256i b = Lookup8(src + x + kVectorPixels, values);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * (x + kVectorPixels)), b);
    }
    ConvertPlain4(out + 4 * x, src + x, width - x, lookup);
}

// The low halves of the values fit unsigned saturation exactly, so a
// saturating pack narrows them; the pack works per 128-bit half, which the
// 64-bit permute undoes.
[[gnu::target("avx2")]] void ConvertAvx2_2(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    constexpr int kQuadOrder = 0xD8;  // quads 0, 2, 1, 3
    const uint32_t* values = lookup.values.data();
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    size_t x = 0;
    for (; x + 2 * kVectorPixels <= width; x += 2 * kVectorPixels) {
        const __m256i a = _mm256_and_si256(Lookup8(src + x, values), lowHalf);
        const __m256i b = _mm256_and_si256(Lookup8(src + x + kVectorPixels, values), lowHalf);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), kQuadOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), packed);
    }
    ConvertPlain2(out + 2 * x, src + x, width - x, lookup);
}

// The three low bytes of each value are moved together within each half,
// then the halves' twelve bytes are joined into the low 24 bytes. The step
// stores all 32 bytes; the last 8 are written again by the next step, so the
// loop stops while a store would reach past the row.
[[gnu::target("avx2")]] void ConvertAvx2_3(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    constexpr size_t kStoreBytes = 32;
    const __m256i dropFourth =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                         8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joinHalves = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const uint32_t* values = lookup.values.data();
    size_t x = 0;
    for (; 3 * x + kStoreBytes <= 3 * width; x += kVectorPixels) {
        const __m256i packed = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(Lookup8(src + x, values), dropFourth), joinHalves);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * x), packed);
    }
    ConvertPlain3(out + 3 * x, src + x, width - x, lookup);
}

// Piece k of the table (T_k) answers the indices 16k to 16k + 15. A byte
// shuffle gives 0 for an index with its top bit set, so a saturating add of
// 0x70 - 16k first lets through exactly the indices below 16(k + 1). Each
// half of the table is applied as differences D_k = T_k ^ T_k+1 (the half's
// last piece as itself): an index of piece h passes D_h to the last, whose
// exclusive-or is T_h. The upper half works on the indices with the top bit
// flipped, which shuts out the lower half's indices by the same rule.
struct ByteShuffleTable {
    static constexpr int kHalfPieces = kNibbleTables / 2;
    __m256i difference[kNibbleTables];
    __m256i below[kHalfPieces];  // the adds that pass the indices below 16(k + 1)
};

[[gnu::target("avx2")]] ByteShuffleTable PrepareShuffles(const uint8_t* table) {
    constexpr int kHalfPieces = ByteShuffleTable::kHalfPieces;
    ByteShuffleTable t;
    __m256i piece[kNibbleTables];
    for (int k = 0; k < kNibbleTables; ++k) {
        piece[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + k * kNibbleTableBytes)));
    }
    for (int k = 0; k < kNibbleTables; ++k) {
        const bool lastOfHalf = k % kHalfPieces == kHalfPieces - 1;
        t.difference[k] = lastOfHalf ? piece[k] : _mm256_xor_si256(piece[k], piece[k + 1]);
    }
    for (int k = 0; k < kHalfPieces; ++k) {
        t.below[k] = _mm256_set1_epi8(static_cast<char>(0x70 - kNibbleTableBytes * k));
    }
    return t;
}

// One row; the tail that does not fill a register goes the plain way.
[[gnu::target("avx2")]] void LookUpRowAvx2(uint8_t* out, const uint8_t* src, size_t width,
                                           const ByteShuffleTable& t, const uint8_t* table) {
    constexpr int kHalfPieces = ByteShuffleTable::kHalfPieces;
    const __m256i topBit = _mm256_set1_epi8(static_cast<char>(0x80));
    size_t x = 0;
    for (; x + kShufflePixels <= width; x += kShufflePixels) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i high = _mm256_xor_si256(low, topBit);
        // The last piece of each half passes every index of its half as it is.
        __m256i lowPixels = _mm256_shuffle_epi8(t.difference[kHalfPieces - 1], low);
        __m256i highPixels = _mm256_shuffle_epi8(t.difference[kNibbleTables - 1], high);
        for (int k = 0; k < kHalfPieces - 1; ++k) {
            lowPixels = _mm256_xor_si256(
                lowPixels, _mm256_shuffle_epi8(t.difference[k], _mm256_adds_epu8(low, t.below[k])));
            highPixels = _mm256_xor_si256(highPixels,
                                          _mm256_shuffle_epi8(t.difference[kHalfPieces + k],
                                                              _mm256_adds_epu8(high, t.below[k])));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_xor_si256(lowPixels, highPixels));
    }
    LookUpBytesPlain(out + x, src + x, width - x, table);
}

// Rows of width bytes, pitches apart; the table's shuffles are prepared once.
[[gnu::target("avx2")]] void LookUpBlockAvx2(uint8_t* out, ptrdiff_t outPitch, const uint8_t* src,
                                             ptrdiff_t srcPitch, size_t width, size_t rows,
                                             const uint8_t* table) {
    if (width < kShufflePixels) {
        for (size_t y = 0; y < rows; ++y, out += outPitch, src += srcPitch) {
            LookUpBytesPlain(out, src, width, table);
        }
        return;
    }
    const ByteShuffleTable t = PrepareShuffles(table);
    for (size_t y = 0; y < rows; ++y, out += outPitch, src += srcPitch) {
        LookUpRowAvx2(out, src, width, t, table);
    }
}

[[gnu::target("avx2")]] void ConvertAvx2_1(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    LookUpBlockAvx2(out, 0, src, 0, width, 1, lookup.bytes.data());
}

#endif  // KDX_ROW_CONVERT_AVX2

struct PathConverters {
    RowConverter byWidth[4];  // pixels of 1, 2, 3 and 4 bytes
};

constexpr PathConverters kPlainConverters{
    {ConvertPlain1, ConvertPlain2, ConvertPlain3, ConvertPlain4}};
constexpr PathConverters kUnrolledConverters{
    {ConvertUnrolled<1>, ConvertUnrolled<2>, ConvertUnrolled<3>, ConvertUnrolled<4>}};
#if KDX_ROW_CONVERT_AVX2
constexpr PathConverters kAvx2Converters{
    {ConvertAvx2_1, ConvertAvx2_2, ConvertAvx2_3, ConvertAvx2_4}};
#else
constexpr PathConverters kAvx2Converters = kPlainConverters;  // never chosen: not supported
#endif

}  // namespace

void RowLookup::Prepare() {
    identity = true;
    for (int i = 0; i < kRowLookupSize; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(values[static_cast<size_t>(i)]);
        identity = identity && values[static_cast<size_t>(i)] == static_cast<uint32_t>(i);
    }
}

bool RowPathSupported(RowPath path) {
    switch (path) {
        case RowPath::kPlain:
        case RowPath::kUnrolled:
            return true;
        case RowPath::kAvx2:
#if KDX_ROW_CONVERT_AVX2
            // Also checks that the system saves the 256-bit registers.
            return __builtin_cpu_supports("avx2") != 0;
#else
            return false;
#endif
    }
    return false;
}

RowPath FastestRowPath(int /*bytesPerPixel*/) {
    // Measured with bench/rowconvert on an AVX2 processor (Zen 3), 1920 x 1080:
    // AVX2 wins for every width. One byte: byte shuffles 334 us, unrolled 785.
    // Two, three and four bytes: inserts 490, 561 and 503 us, unrolled 727, 945
    // and 603 us (gathers, which these routines used before, 923, 1869 and 928).
    static const bool avx2 = RowPathSupported(RowPath::kAvx2);
    return avx2 ? RowPath::kAvx2 : RowPath::kUnrolled;
}

RowConverter SelectRowConverter(RowPath path, int bytesPerPixel, bool identity) {
    if (bytesPerPixel < 1 || bytesPerPixel > 4) {
        bytesPerPixel = 1;
    }
    if (bytesPerPixel == 1 && identity) {
        return CopyIdentity;
    }
    const PathConverters* converters = &kPlainConverters;
    if (path == RowPath::kUnrolled) {
        converters = &kUnrolledConverters;
    } else if (path == RowPath::kAvx2 && RowPathSupported(path)) {
        converters = &kAvx2Converters;
    }
    return converters->byWidth[bytesPerPixel - 1];
}

}  // namespace kdx::window

namespace kdx::bytes {

void LookUpBlock(uint8_t* out, ptrdiff_t outPitch, const uint8_t* src, ptrdiff_t srcPitch,
                 size_t width, size_t rows, const uint8_t* table) {
#if KDX_ROW_CONVERT_AVX2
    static const bool avx2 = window::RowPathSupported(window::RowPath::kAvx2);
    if (avx2) {
        window::LookUpBlockAvx2(out, outPitch, src, srcPitch, width, rows, table);
        return;
    }
#endif
    for (size_t y = 0; y < rows; ++y, out += outPitch, src += srcPitch) {
        window::LookUpBytesPlain(out, src, width, table);
    }
}

}  // namespace kdx::bytes

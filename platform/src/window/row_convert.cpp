// Row conversion: the plain routines, the unrolled routines, the AVX2
// routines and the choice between them.
//
// The AVX2 routines read the table with gathers of eight 32-bit values for
// screens of 2, 3 and 4 bytes a pixel and narrow or pack them with byte
// shuffles. For one-byte screens the 256-byte table is read as sixteen
// 16-byte pieces, each looked up with one byte shuffle over 32 pixels at
// once. Every vector routine ends its row with the plain routine, so it never
// reads or writes past the row.
#include "window/row_convert.h"

#include <cstring>

#if defined(__x86_64__)
#define KDX_ROW_CONVERT_AVX2 1
#include <immintrin.h>
#else
#define KDX_ROW_CONVERT_AVX2 0
#endif

namespace kdx::window {
namespace {

constexpr size_t kGatherPixels = 8;    // 32-bit values in one gather
constexpr size_t kShufflePixels = 32;  // bytes in one 256-bit register
constexpr int kNibbleTables = 16;      // the 256-byte table as 16 pieces of 16
constexpr int kNibbleTableBytes = 16;

// ---- Plain routines: one index at a time --------------------------------------------

void ConvertPlain1(uint8_t* out, const uint8_t* src, size_t width, const RowLookup& lookup) {
    for (size_t x = 0; x < width; ++x) {
        out[x] = lookup.bytes[src[x]];
    }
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

// Eight indices widened to 32 bits and looked up in one gather.
[[gnu::target("avx2")]] inline __m256i Gather8(const uint8_t* src, const RowLookup& lookup) {
    const __m256i indices =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(lookup.values.data()), indices, 4);
}

[[gnu::target("avx2")]] void ConvertAvx2_4(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    size_t x = 0;
    for (; x + 2 * kGatherPixels <= width; x += 2 * kGatherPixels) {
        const __m256i a = Gather8(src + x, lookup);
        const __m256i b = Gather8(src + x + kGatherPixels, lookup);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * (x + kGatherPixels)), b);
    }
    ConvertPlain4(out + 4 * x, src + x, width - x, lookup);
}

// The low halves of the values fit unsigned saturation exactly, so a
// saturating pack narrows them; the pack works per 128-bit half, which the
// 64-bit permute undoes.
[[gnu::target("avx2")]] void ConvertAvx2_2(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    constexpr int kQuadOrder = 0xD8;  // quads 0, 2, 1, 3
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    size_t x = 0;
    for (; x + 2 * kGatherPixels <= width; x += 2 * kGatherPixels) {
        const __m256i a = _mm256_and_si256(Gather8(src + x, lookup), lowHalf);
        const __m256i b = _mm256_and_si256(Gather8(src + x + kGatherPixels, lookup), lowHalf);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), kQuadOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), packed);
    }
    ConvertPlain2(out + 2 * x, src + x, width - x, lookup);
}

// The three low bytes of each value are moved together within each half,
// then the halves' twelve bytes are joined into the low 24 bytes.
[[gnu::target("avx2")]] void ConvertAvx2_3(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    const __m256i dropFourth =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                         8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joinHalves = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    size_t x = 0;
    for (; x + kGatherPixels <= width; x += kGatherPixels) {
        const __m256i values = Gather8(src + x, lookup);
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(values, dropFourth), joinHalves);
        uint8_t* o = out + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(packed, 1));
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
[[gnu::target("avx2")]] void ConvertAvx2_1(uint8_t* out, const uint8_t* src, size_t width,
                                           const RowLookup& lookup) {
    constexpr int kHalfPieces = kNibbleTables / 2;
    size_t x = 0;
    if (width >= kShufflePixels) {
        __m256i piece[kNibbleTables];
        for (int k = 0; k < kNibbleTables; ++k) {
            piece[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(
                reinterpret_cast<const __m128i*>(lookup.bytes.data() + k * kNibbleTableBytes)));
        }
        __m256i difference[kNibbleTables];
        __m256i below[kHalfPieces];  // the adds that pass the indices below 16(k + 1)
        for (int k = 0; k < kNibbleTables; ++k) {
            const bool lastOfHalf = k % kHalfPieces == kHalfPieces - 1;
            difference[k] = lastOfHalf ? piece[k] : _mm256_xor_si256(piece[k], piece[k + 1]);
        }
        for (int k = 0; k < kHalfPieces; ++k) {
            below[k] = _mm256_set1_epi8(static_cast<char>(0x70 - kNibbleTableBytes * k));
        }
        const __m256i topBit = _mm256_set1_epi8(static_cast<char>(0x80));
        for (; x + kShufflePixels <= width; x += kShufflePixels) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            const __m256i high = _mm256_xor_si256(low, topBit);
            // The last piece of each half passes every index of its half as it is.
            __m256i lowPixels = _mm256_shuffle_epi8(difference[kHalfPieces - 1], low);
            __m256i highPixels = _mm256_shuffle_epi8(difference[kNibbleTables - 1], high);
            for (int k = 0; k < kHalfPieces - 1; ++k) {
                lowPixels = _mm256_xor_si256(
                    lowPixels, _mm256_shuffle_epi8(difference[k], _mm256_adds_epu8(low, below[k])));
                highPixels = _mm256_xor_si256(
                    highPixels, _mm256_shuffle_epi8(difference[kHalfPieces + k],
                                                    _mm256_adds_epu8(high, below[k])));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                _mm256_xor_si256(lowPixels, highPixels));
        }
    }
    ConvertPlain1(out + x, src + x, width - x, lookup);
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

RowPath FastestRowPath(int bytesPerPixel) {
    // Measured with bench/rowconvert on an AVX2 processor (Zen 3): gathers lose
    // to the unrolled loop for pixels of 2, 3 and 4 bytes, whose limit is one
    // table load and one store a pixel; the byte shuffles win for one byte.
    static const bool avx2 = RowPathSupported(RowPath::kAvx2);
    return bytesPerPixel <= 1 && avx2 ? RowPath::kAvx2 : RowPath::kUnrolled;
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

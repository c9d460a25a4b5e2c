/*
 * Finds a place for a one-bit logo from marker strings in the host's text and draws it there. The
 * picture is computed at compile time; the search keeps its progress in the single StampState
 * behind Stamp(). WriteText passes the first two bytes of a text record to CheckMarkers before
 * drawing the text; when the state has come down to 0 it sets it back to kStampFindBoth and calls
 * DrawStamp. The horizontal place has to be settled before the vertical one, and a binding hook
 * starts both searches again.
 */
#include "stamp.h"

#include "../commands2d/library_calls.h"
#include "../src/logo.h"

namespace kdx::server::text {
namespace {

using commands2d::CallLib;

constexpr uint16_t kMarkCancel = 0x0018;  // the single character 0x18
constexpr uint16_t kMarkEscape = 0x001B;  // the single character escape
// The first character is in the low byte: 'M' is 0x4D and '+' is 0x2B, which gives 0x2B4D.
constexpr uint16_t kMarkMPlus = 0x2B4D;   // "M+"
constexpr uint16_t kMarkMMinus = 0x2D4D;  // "M-"
constexpr uint16_t kMarkF1 = 0x3146;      // "F1"
constexpr uint16_t kMarkF2 = 0x3246;      // "F2"
constexpr uint16_t kMarkF3 = 0x3346;      // "F3"
// A closing marker counts as the first or second record after its opening marker; two other
// records in between bring the countdown to 0 and it is ignored.
constexpr int16_t kMarkerRecords = 2;
constexpr int32_t kMPlusRows = 13;  // "M+" lies this many cells above the stamp's row
constexpr int32_t kFrameGap = 2;    // the inner frame lies this far outside the logo
constexpr int32_t kFrameWidth = kStampWidth + 2 * kFrameGap;
constexpr int32_t kFrameHeight = kStampHeight + 2 * kFrameGap;
constexpr int32_t kInk = 0;
constexpr int32_t kInnerFrame = 1;
constexpr int32_t kOuterFrame = 0;
constexpr int32_t kOneBit = 1;
constexpr int32_t kMsbFirst = 1;

namespace entry {
using SetFcolorExt = void (*)(LibWindow* w, int32_t index);
using Host2GspXYexp = void (*)(LibWindow* w, const void* bitmap, int32_t pitchBits, int32_t unused1,
                               int32_t unused2, int32_t bx, int32_t by, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t bits, int32_t msbFirst);
using DrawRect = void (*)(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y);
using InvalidArea = int32_t (*)(LibWindow* w, int32_t id, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2);
}  // namespace entry

// The picture: a diamond emblem at the left and the word "kdx" with a line
// under it at the right, as in the server's logo.
using Image = std::array<uint8_t, kStampRowBytes * kStampHeight>;

constexpr void SetPixel(Image& image, int x, int y) {
    // Pixel x = 10 is byte 1 of its row with mask 0x80 >> 2 = 0x20. x must stay below 64, or the
    // bit lands in the next row.
    image[static_cast<size_t>(y * kStampRowBytes + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

constexpr int Distance(int a, int b) {
    return a > b ? a - b : b - a;
}

constexpr Image MakeImage() {
    constexpr int kCentreX = 15;
    constexpr int kCentreY = 20;
    constexpr int kRingInner = 11;
    constexpr int kRingOuter = 14;
    constexpr int kCore = 4;
    constexpr int kScale = 2;
    constexpr int kWordLeft = 32;
    constexpr int kWordTop = 11;
    constexpr int kGap = 1;
    Image image{};
    for (int y = 0; y < kStampHeight; ++y) {
        for (int x = 0; x < kWordLeft; ++x) {
            // The sum of the two distances makes diamonds instead of circles. On row 20 the ring's
            // outer tips are at x = 1 and x = 29, so the emblem stays left of the word at 32.
            const int d = Distance(x, kCentreX) + Distance(y, kCentreY);
            if ((d >= kRingInner && d <= kRingOuter) || d <= kCore) {
                SetPixel(image, x, y);
            }
        }
    }
    int left = kWordLeft;
    for (const WordmarkGlyph& glyph : kWordmark) {
        for (int row = 0; row < kGlyphHeight * kScale; ++row) {
            for (int column = 0; column < kGlyphWidth * kScale; ++column) {
                // Bit kGlyphWidth - 1 is the glyph's leftmost column. Dividing row and column by
                // kScale repeats each glyph bit as a 2 x 2 block.
                if (((glyph[static_cast<size_t>(row / kScale)] >>
                      (kGlyphWidth - 1 - column / kScale)) &
                     1) != 0) {
                    SetPixel(image, left + column, kWordTop + row);
                }
            }
        }
        left += kGlyphWidth * kScale + kGap;
    }
    // Three blank rows separate the word from its two-row underline.
    constexpr int kUnderline = kWordTop + kGlyphHeight * kScale + 3;
    for (int x = kWordLeft; x < kStampWidth; ++x) {
        SetPixel(image, x, kUnderline);
        SetPixel(image, x, kUnderline + 1);
    }
    return image;
}

// Being constexpr, a glyph or size change that writes outside the array stops the build.
constexpr Image kImage = MakeImage();

int16_t Word16(int32_t v) {
    return static_cast<int16_t>(v);
}

// Where the stamp goes when the marker lies at host (x, y): `cells` cell
// heights and the logo's height above the marker's row.
int16_t RowAbove(const ServerInstance& instance, int32_t cells, int32_t y) {
    // Host y counts up from the bottom, the stamp's row down from the top. With height 480, cell
    // height 16, y = 100 and 2 cells: 480 - 32 - 100 - 41 = 307.
    return Word16(instance.config.height - cells * instance.config.charHeight - y - kStampHeight);
}

void FoundX(StampState& s) {
    // The result is exactly kStampFindY, even if the vertical place was settled before: a new
    // column needs a new row.
    s.state = static_cast<int16_t>((s.state & ~kStampFindX) | kStampFindY);
    s.countdown = 0;
}

}  // namespace

StampState& Stamp() {
    static StampState state;
    return state;
}

const Image& StampImage() {
    return kImage;
}

// One rule a marker: a marker whose condition does not hold counts as any
// other text (its record still runs the countdown down).
void CheckMarkers(const ServerInstance& instance, uint16_t w, int32_t x, int32_t y) {
    // State 0 can only follow kStampFindY: each marker that settles or restarts the column sets
    // the vertical bit again, and the last step is F2 or F3 clearing it.
    StampState& s = Stamp();
    const int32_t c = instance.config.charWidth;
    const int32_t h = instance.config.height;
    const int32_t k = instance.config.charHeight;
    if (w == kMarkCancel && (s.state & kStampFindX) != 0) {
        // Centres the logo on the marker's cell: with x = 100 and 8-pixel cells, 100 - 28 = 72,
        // and 72 + 32 is the cell's middle, 104.
        s.x = Word16(x + (c - kStampWidth) / 2);
        s.y = RowAbove(instance, 2, y);
        s.countdown = kMarkerRecords;
        s.state |= kStampFindBoth;
    } else if (w == kMarkEscape && s.countdown > 0) {
        FoundX(s);
    } else if (w == kMarkMPlus && (s.state & kStampFindX) != 0) {
        // A provisional column, one cell right of the marker. The "M-" branch uses it as the left
        // end; an escape closing the search instead leaves it as the final column.
        s.x = Word16(c + x);
        s.y = RowAbove(instance, kMPlusRows, y);
        s.countdown = kMarkerRecords;
        s.state |= kStampFindBoth;
    } else if (w == kMarkMMinus && s.countdown > 0) {
        // With 8-pixel cells, "M+" at 100 stored 108; "M-" at 200 then gives 317 / 2 = 158, less
        // 28, so 130.
        s.x = Word16((x + s.x + c + 1) / 2 + (c - kStampWidth) / 2);
        FoundX(s);
    } else if (w == kMarkF1 && (s.state & kStampFindY) != 0) {
        // Only a candidate: s.y keeps the row from the column search until F2 or F3 decides
        // between the two.
        s.altY = RowAbove(instance, 2, y);
        s.countdown = kMarkerRecords;
    } else if ((w == kMarkF2 || w == kMarkF3) && s.countdown > 0) {
        s.countdown = 0;
        // altY was computed from F1's y, so this holds when the closing marker has the same host y
        // as F1, and s.y then stays. With height 480, cell height 16 and F1 at y = 10, altY is
        // 397; F2 at 10 gives 41, while F2 at 30 gives 21 and takes row 397. If altY is not
        // positive either, the vertical search stays open.
        if (h - 2 * k - y - s.altY == kStampHeight) {
            s.state = static_cast<int16_t>(s.state & ~kStampFindY);
        } else if (s.altY > 0) {
            s.y = s.altY;
            s.state = static_cast<int16_t>(s.state & ~kStampFindY);
        }
    } else if (s.countdown > 0) {
        --s.countdown;
    }
}

// Set bits in colour 0, clear bits in the background, framed by two
// rectangles, under the current raster operation.
void DrawStamp(const ServerInstance& instance) {
    LibWindow* lw = instance.libWindow;
    const int32_t x = Stamp().x;
    const int32_t y = Stamp().y;
    // The foreground colour is changed here and not put back; WriteText sets its own colours after
    // this call, so that order must stay.
    CallLib<entry::SetFcolorExt>(LibIndex("LIB_SetFcolorExt"), lw, kInk);
    CallLib<entry::Host2GspXYexp>(LibIndex("LIB_Host2GspXYexp"), lw,
                                  static_cast<const void*>(kImage.data()), kStampRowBytes * 8, 0, 0,
                                  0, 0, x, y, kStampWidth, kStampHeight, kOneBit, kMsbFirst);
    CallLib<entry::SetFcolorExt>(LibIndex("LIB_SetFcolorExt"), lw, kInnerFrame);
    CallLib<entry::DrawRect>(LibIndex("LIB_DrawRect"), lw, kFrameWidth, kFrameHeight, x - kFrameGap,
                             y - kFrameGap);
    CallLib<entry::SetFcolorExt>(LibIndex("LIB_SetFcolorExt"), lw, kOuterFrame);
    // Same size as the inner frame but one pixel up and left, so it shows as an offset edge and
    // does not enclose it.
    CallLib<entry::DrawRect>(LibIndex("LIB_DrawRect"), lw, kFrameWidth, kFrameHeight,
                             x - kFrameGap - 1, y - kFrameGap - 1);
    // Starts at the outer frame's corner and ends at (x + 70, y + 47), past the inner frame's
    // extent of (x + 66, y + 43).
    CallLib<entry::InvalidArea>(LibIndex("LIB_InvalidArea"), lw, kAreaMain, x - kFrameGap - 1,
                                y - kFrameGap - 1, x + kStampWidth + 6, y + kStampHeight + 6);
}

namespace {

// Without this the load value 0 would make WriteText draw at the first text record. The state is
// shared, so binding one instance restarts the search for all of them.
void ResetAtBinding(ServerInstance&) {
    Stamp().state = kStampFindBoth;
}

// The constant exists for its initialiser, which registers the hook while the module loads.
const bool kHooksRegistered =
    (RegisterInstanceHooks(InstanceHooks{&ResetAtBinding, nullptr, nullptr}), true);

}  // namespace

}  // namespace kdx::server::text

/*
 * Runs the display list on the real drawing library with a host window, and gives tests the means
 * to insert lines and inspect the pixels and stored records. Setup puts the library's entry points
 * into the shared state, registers the window and installs a palette before the list module is
 * opened. Teardown closes that module while those entry points still work, then clears them before
 * the library is freed. Pixels are read back through the library, while chunks and records are
 * walked directly in memory.
 */
#include "fixture.h"

#include <cstdlib>

#include "kdx/host.h"
#include "kdx/win32_gdi.h"

namespace kdl::test {

void DlTest::SetUp() {
    kdx_host_clear_logs();
    libModule_ = kdx_host_load_module("kdx_lib.dll");
    ASSERT_NE(libModule_, nullptr);
    BoundEntries& bound = State().bound;
    for (size_t i = 0; i < kLibEntryNames.size(); ++i) {
        // Entries are stored by position, so the order of kLibEntryNames has to match the slots of
        // bound.lib.
        bound.lib[i] = kdx_host_get_proc(libModule_, kLibEntryNames[i]);
    }
    window_ = kdx_host_create_window(kClientWidth, kClientHeight, 0);
    ASSERT_NE(window_, 0);
    w_ = reinterpret_cast<kdx::lib::RegisterWindow>(
        kdx_host_get_proc(libModule_, "LIB_RegisterWindow"))(window_, 0);
    ASSERT_NE(w_, nullptr);
    reinterpret_cast<kdx::lib::GetModeinfo>(kdx_host_get_proc(libModule_, "LIB_GetModeinfo"))(
        w_, &mode_);
    ASSERT_GT(mode_.width, 0);
    // A palette gives the window its colour map: logical indexes reach the
    // frame buffer unchanged on a true-colour screen.
    struct {
        // Laid out like LOGPALETTE, which declares room for one entry, but with space for 256, so
        // its address can be cast to that type below.
        win32::WORD version = 0x300;
        win32::WORD count = 256;
        win32::PALETTEENTRY entries[256]{};
    } logical;
    for (int i = 0; i < 256; ++i) {
        // The byte casts wrap: index 100 gives red 100, green 700 - 512 = 188 and blue 1300 - 1280
        // = 20.
        logical.entries[i] = win32::PALETTEENTRY{
            static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), 0};
    }
    palette_ = win32::CreatePalette(reinterpret_cast<const win32::LOGPALETTE*>(&logical));
    reinterpret_cast<kdx::lib::SetPaletExt>(kdx_host_get_proc(libModule_, "LIB_SetPaletExt"))(
        w_, palette_, reinterpret_cast<const win32::LOGPALETTE*>(&logical), 0, 0);
    Clear();
    Open();
}

void DlTest::TearDown() {
    KDL_modul_close();
    MarkAllViewsFree();
    ::unsetenv("KDX_DL_STORE_LIMIT");
    if (w_ != nullptr) {
        reinterpret_cast<kdx::lib::UnregisterWindow>(
            kdx_host_get_proc(libModule_, "LIB_UnregisterWindow"))(w_);
    }
    // These pointers lead into the library, so they are dropped before it is freed and cannot be
    // carried into the next test.
    State().bound = BoundEntries{};
    if (palette_ != 0) {
        win32::DeleteObject(palette_);
    }
    if (window_ != 0) {
        kdx_host_destroy_window(window_);
    }
    if (libModule_ != nullptr) {
        kdx_host_free_module(libModule_);
    }
}

void DlTest::Open() {
    uint8_t params[kdx::dl::kParamsSize] = {};
    KDL_modul_open(w_, params);
    // All 32 pattern bits are on, which makes style 0 a solid line.
    KDL_set_linestyle(0, 0xFFFFFFFFu);
}

// Corners are inclusive, hence the minus one: a mode 160 pixels wide runs from 0 to 159 on both
// sides. World y grows upwards, so world y appears on row height - 1 - y.
int DlTest::OneToOneView() {
    const int v = KDL_view_create(w_);
    const auto w = static_cast<int16_t>(mode_.width - 1);
    const auto h = static_cast<int16_t>(mode_.height - 1);
    const ViewRect rect{0, 0, w, h, 0, 0, w, h};
    KDL_view_set(v, &rect);
    return v;
}

// Inserting takes two calls: the first yields the entry to fill, the second takes it in and
// returns the place for the next. The entry stores the line's end before its start.
void DlTest::Insert(int list, const TestLine& line) {
    LineEntry* at = KDL_insert_line_get_ptr(list);
    ASSERT_NE(at, nullptr);
    *at = LineEntry{static_cast<int16_t>(line.x1),     static_cast<int16_t>(line.y1),
                    static_cast<int16_t>(line.x0),     static_cast<int16_t>(line.y0),
                    static_cast<uint8_t>(list),        static_cast<uint8_t>(line.style),
                    static_cast<uint8_t>(line.ppop),   static_cast<uint8_t>(line.colour),
                    static_cast<uint8_t>(line.record), static_cast<uint8_t>(line.view)};
    LineEntry* next = KDL_insert_line(list);
    ASSERT_NE(next, nullptr);
    // The next entry always has its 14 bytes inside the record or the staging entry.
    const auto* p = reinterpret_cast<const uint8_t*>(next);
    // The staging entry lies outside the chain record, so the bound does not apply to it.
    // Elsewhere the entry may end exactly at the record's end.
    if (p != Staging()) {
        const ListState& l = State().lists[static_cast<size_t>(list)];
        ASSERT_NE(l.chainRecord, nullptr);
        EXPECT_LE(p + sizeof(LineEntry), l.chainRecord + kChainRecordSize);
    }
}

void DlTest::Clear() {
    reinterpret_cast<kdx::lib::ClearFrameBuffer>(
        kdx_host_get_proc(libModule_, "LIB_ClearFrameBuffer"))(w_, 0);
}

uint8_t DlTest::Pixel(int x, int y) const {
    return static_cast<uint8_t>(reinterpret_cast<kdx::lib::GetPixel>(
        kdx_host_get_proc(libModule_, "LIB_GetPixel"))(w_, x, y));
}

std::vector<uint8_t> DlTest::Frame() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < mode_.height; ++y) {
        for (int x = 0; x < mode_.width; ++x) {
            out.push_back(Pixel(x, y));
        }
    }
    return out;
}

PixelSet DlTest::PixelsOf(uint8_t value) const {
    PixelSet out;
    for (int y = 0; y < mode_.height; ++y) {
        for (int x = 0; x < mode_.width; ++x) {
            if (Pixel(x, y) == value) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

std::vector<DlChunk*> DlTest::Chunks() const {
    std::vector<DlChunk*> out;
    // The end chunk marks where the walk stops and is not part of the result.
    for (DlChunk* c = State().head; c != nullptr && c != State().endChunk; c = c->next) {
        out.push_back(c);
    }
    return out;
}

std::vector<RecordHeader> DlTest::Records() const {
    std::vector<RecordHeader> out;
    for (DlChunk* c : Chunks()) {
        for (int32_t offset = 0; offset < c->header.used;) {
            const RecordHeader h = LoadHeader(c->Records() + offset);
            if (IsLive(h)) {
                out.push_back(h);
            }
            // Dead records are left out of the result but must still be stepped over by their size
            // to reach the next header. A size of zero would keep the loop from ending.
            offset += h.size;
        }
    }
    return out;
}

// Steps along the longer axis and lets an error term decide when the shorter one moves; both ends
// are included. From (0, 0) to (4, 2) it gives (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). Ties move
// the shorter axis at once, so the reverse direction gives (3, 1) and (1, 0) instead, and callers
// must keep the end points in drawing order.
PixelSet ReferenceLine(int x0, int y0, int x1, int y1) {
    PixelSet out;
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy;
    const int minor = xMajor ? dy : dx;
    int e = 2 * minor - major;
    int x = x0;
    int y = y0;
    for (int i = 0; i <= major; ++i) {
        out.insert({x, y});
        if (e >= 0 && minor != 0) {
            (xMajor ? y : x) += xMajor ? sy : sx;
            e -= 2 * major;
        }
        (xMajor ? x : y) += xMajor ? sx : sy;
        e += 2 * minor;
    }
    return out;
}

}  // namespace kdl::test

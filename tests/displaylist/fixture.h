// A drawing window registered with the real drawing library, whose entries
// are bound into the display-list state by hand, and the store opened on it.
// Helpers write line entries at the insert positions as the server does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "dl_state.h"
#include "kdx/kdx_dl.h"
#include "kdx/kdx_lib.h"

extern "C" {
int32_t KDL_modul_open(LibWindow* window, const void* params);
void KDL_modul_close();
int32_t KDL_modul_reset();
int32_t KDL_create_list();
void KDL_delete_list(int32_t list);
int32_t KDL_info_list(int32_t list, int32_t code);
int32_t KDL_sync();
kdx::dl::LineEntry* KDL_insert_line_get_ptr(int32_t list);
kdx::dl::LineEntry* KDL_insert_tag(int32_t list, int32_t tag);
kdx::dl::LineEntry* KDL_insert_line(int32_t list);
kdx::dl::LineEntry* KDL_insert_line_burst(int32_t count, const kdx::dl::LineEntry* entries);
void KDL_delete_tag(int32_t list, int32_t tag);
void KDL_delete_tag_burst(int32_t count, int32_t list, const int32_t* tags);
int32_t KDL_view_create(LibWindow* window);
int32_t KDL_view_delete(int32_t view);
void KDL_view_active(int32_t view);
int32_t KDL_view_get(int32_t view, kdx::dl::ViewGeometry* out);
void KDL_view_set(int32_t view, const kdx::dl::ViewRect* rect);
int32_t KDL_view_set_direct(int32_t view, const kdx::dl::ViewGeometry* geometry);
int32_t KDL_view_set_clip(int32_t view, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t KDL_view_frozen(int32_t view);
int32_t KDL_view_clear(int32_t view, int32_t colour);
int32_t KDL_view_clip(int32_t view, int16_t* line, int32_t mode);
void KDL_view2screen(int32_t view, int16_t* points, int32_t count);
void KDL_screen2view(int32_t view, int16_t* points, int32_t count);
int32_t KDL_set_cliprect(int32_t view);
int32_t KDL_redraw_setup(int32_t budget, int32_t colourMask, int32_t list, int32_t view);
int32_t KDL_redraw();
int32_t KDL_pick_set_box(int32_t view, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t KDL_pick_tag(int32_t list);
void KDL_set_fcolor(int32_t colour);
void KDL_set_bcolor(int32_t colour);
void KDL_set_colors(int32_t foreground, int32_t background);
void KDL_set_ppop(int32_t ppop);
int32_t KDL_set_linestyle(int32_t index, uint32_t pattern);
int32_t KDL_set_pattern(void* out);
int32_t KDL_GetVersionInfo(kdx::VersionInfo* info);
}

namespace kdl::test {

using kdx::dl::LineEntry;
using kdx::dl::ViewGeometry;
using kdx::dl::ViewRect;

constexpr int kClientWidth = 160;
constexpr int kClientHeight = 120;

using PixelSet = std::set<std::pair<int, int>>;

// A line as the tests give it: world coordinates, colour and the rest.
struct TestLine {
    int x0, y0, x1, y1;
    int colour = 1;
    int view = 0;
    int record = 1;
    int ppop = 0;
    int style = 0;
};

class DlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the store (again) with zeros for parameters apart from style 0.
    void Open();
    // A view over the whole frame buffer, one world unit a pixel, y upwards.
    int OneToOneView();
    // Writes the line at the list's insert position and inserts it.
    void Insert(int list, const TestLine& line);
    void Clear();
    uint8_t Pixel(int x, int y) const;
    PixelSet PixelsOf(uint8_t value) const;
    std::vector<uint8_t> Frame() const;

    // Chunks of the store, end chunk excluded, and their live records.
    std::vector<DlChunk*> Chunks() const;
    std::vector<RecordHeader> Records() const;

    void* libModule_ = nullptr;
    uint16_t window_ = 0;
    LibWindow* w_ = nullptr;
    kdx::ModeInfo mode_{};
    win32::HPALETTE palette_ = 0;
    LineEntry* position_[kdx::dl::kListCount] = {};
};

// The frame-buffer pixels of a line from (x0, y0) to (x1, y1), both ends
// included: the major axis is stepped and the minor step taken when the error
// term reaches 0 (a plain reference kept here, not the library's code).
PixelSet ReferenceLine(int x0, int y0, int x1, int y1);

}  // namespace kdl::test

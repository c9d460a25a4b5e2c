/*
 * Stands in for the drawing library during z-fill tests and sets up the state each test starts
 * from. Constructing a FakeFrame publishes it through the file-local pointer current. The Fake
 * functions, installed in the module's state, check the window they are given against that
 * pointer, log the call and, except for lines and mode queries, touch the frame. Pixels go through
 * PutValue, which clips, stores and counts. ZfCore creates the frame before it installs the
 * entries, and closes the module before the guards are checked.
 */
#include "zf_fixture.h"

#include <algorithm>
#include <cstring>

namespace kdx::zf::test {
namespace {

FakeFrame* current = nullptr;

FakeFrame& Frame(LibWindow* w) {
    // Window() hands out the frame's own address as the handle, so comparing pointers is enough. A
    // mismatch fails the test but does not stop it: the call still lands on the current frame.
    EXPECT_EQ(reinterpret_cast<FakeFrame*>(w), current) << "a call for another window";
    return *current;
}

int32_t FakeModeinfo(LibWindow* w, kdx::ModeInfo* info) {
    FakeFrame& f = Frame(w);
    info->pitch = f.Width();
    info->width = f.Width();
    info->height = f.Height();
    info->bitsPerPixel = f.bitsPerPixel;
    return 0;
}

void FakeColour(LibWindow* w, int32_t index) {
    FakeFrame& f = Frame(w);
    f.colour = static_cast<uint8_t>(index);
    f.calls.push_back({LibCall::kColour, {index, 0, 0, 0}});
}

void FakePoint(LibWindow* w, int32_t x, int32_t y) {
    FakeFrame& f = Frame(w);
    f.calls.push_back({LibCall::kPoint, {x, y, 0, 0}});
    f.Put(x, y);
}

void FakeHline(LibWindow* w, int32_t x, int32_t y, int32_t length) {
    FakeFrame& f = Frame(w);
    f.calls.push_back({LibCall::kHline, {x, y, length, 0}});
    for (int32_t i = 0; i < length; ++i) {
        // Widened to 64 bits so that a start near the int32 limit cannot overflow before Put clips
        // it.
        f.Put(int64_t{x} + i, y);
    }
}

void FakeLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Logged only: no pixel or write count changes, so a test sees lines through the call log
    // alone.
    Frame(w).calls.push_back({LibCall::kLine, {x1, y1, x2, y2}});
}

void FakeFillRect(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    FakeFrame& f = Frame(w);
    // The arguments keep the entry's own order, size before position, unlike kTransfer below,
    // which logs position first.
    f.calls.push_back({LibCall::kFillRect, {width, height, x, y}});
    for (int32_t j = 0; j < height; ++j) {
        for (int32_t i = 0; i < width; ++i) {
            f.Put(int64_t{x} + i, int64_t{y} + j);
        }
    }
}

void FakeTransfer(LibWindow* w, const void* host, int32_t, int32_t, int32_t, int32_t hx, int32_t hy,
                  int32_t x, int32_t y, int32_t width, int32_t height, int32_t bits,
                  int32_t flags) {
    FakeFrame& f = Frame(w);
    f.calls.push_back({LibCall::kTransfer, {x, y, width, height}});
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, 0);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(flags, 4) << "runs are translated through the palette";
    const auto* bytes = static_cast<const uint8_t*>(host);
    // Only one row is drawn, and height is just logged. The host buffer must hold width bytes,
    // since each is read even where PutValue clips it.
    for (int32_t i = 0; i < width; ++i) {
        f.PutValue(int64_t{x} + i, y, bytes[i]);
    }
}

}  // namespace

// The whole buffer starts as guard bytes and Fill(0) then clears just the visible part. A 64 x 48
// frame has a stride of 192 and 176 rows, 33792 bytes.
FakeFrame::FakeFrame(int width, int height)
    : width_(width),
      height_(height),
      stride_(width + 2 * kGuard),
      bytes_(static_cast<size_t>(stride_) * (height + 2 * kGuard), kGuardValue),
      writes_(static_cast<size_t>(width) * height, 0) {
    Fill(0);
    current = this;
}

FakeFrame::~FakeFrame() {
    // A frame built later may have taken over the pointer, and it must keep it.
    if (current == this) {
        current = nullptr;
    }
}

size_t FakeFrame::Index(int x, int y) const {
    // Valid from -kGuard up to the far guard edge. With a stride of 192, pixel (0, 0) is byte 64 *
    // 192 + 64 = 12352.
    return static_cast<size_t>(y + kGuard) * stride_ + static_cast<size_t>(x + kGuard);
}

uint8_t FakeFrame::At(int x, int y) const {
    return bytes_[Index(x, y)];
}

int FakeFrame::Writes(int x, int y) const {
    return writes_[static_cast<size_t>(y) * width_ + x];
}

void FakeFrame::ResetCounts() {
    std::fill(writes_.begin(), writes_.end(), 0);
}

void FakeFrame::Fill(uint8_t value) {
    for (int y = 0; y < height_; ++y) {
        // Row by row, because the guards lie between the rows. The write counts are left alone.
        std::memset(&bytes_[Index(0, y)], value, static_cast<size_t>(width_));
    }
}

bool FakeFrame::GuardsIntact() const {
    for (int y = -kGuard; y < height_ + kGuard; ++y) {
        for (int x = -kGuard; x < width_ + kGuard; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
            if (!inside && bytes_[Index(x, y)] != kGuardValue) {
                return false;
            }
        }
    }
    return true;
}

void FakeFrame::Put(int64_t x, int64_t y) {
    PutValue(x, y, colour);
}

void FakeFrame::PutValue(int64_t x, int64_t y, uint8_t value) {
    // The library clips to its window.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    bytes_[Index(static_cast<int>(x), static_cast<int>(y))] = value;
    // Counts the write even if the value stays the same, so a pixel drawn twice shows 2.
    ++writes_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
}

void InstallFakeLib() {
    kzf::State().calls = kzf::LibCalls{&FakeModeinfo, &FakeColour,   &FakePoint,   &FakeHline,
                                       &FakeLine,     &FakeFillRect, &FakeTransfer};
}

Polygon::Polygon(uint32_t flags, std::initializer_list<ZfVertex> vertices, uint32_t mask)
    : Polygon(flags, std::vector<ZfVertex>(vertices), mask) {}

Polygon::Polygon(uint32_t flags, const std::vector<ZfVertex>& vertices, uint32_t mask)
    : storage_(std::make_unique<unsigned char[]>(sizeof(ZfPolygon) +
                                                 vertices.size() * sizeof(ZfVertex))) {
    // The record and its vertices share one allocation, sized above from the vertex count, so the
    // module can take a single pointer.
    auto* p = new (storage_.get()) ZfPolygon{static_cast<uint32_t>(vertices.size()), flags, mask,
                                             static_cast<int32_t>(FlatColour(flags))};
    std::copy(vertices.begin(), vertices.end(), PolygonVertices(p));
}

void ZfCore::SetUp() {
    frame_ = std::make_unique<FakeFrame>(kWidth, kHeight);
    InstallFakeLib();
}

void ZfCore::TearDown() {
    // Closed while frame_ still exists, and before the guard check, so that writes made by closing
    // are checked too.
    KZF_Close();
    EXPECT_TRUE(frame_->GuardsIntact()) << "a write outside the frame";
}

void ZfCore::OpenRegion(int x0, int y0, int x1, int y1, uint32_t flags) {
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_EQ(KZF_OpenZBuffer(frame_->Window(), flags, x0, y0, x1, y1), kZBufferOk);
    KZF_Clear(ZBUF_DEPTH | ZBUF_PRIVATE, 0, 0);
    kzf::State().flags = 0;
    // Wiped last, so nothing that opening or clearing drew, counted or logged shows up in the
    // test.
    frame_->Fill(0);
    frame_->ResetCounts();
    frame_->calls.clear();
}

uint16_t ZfCore::Depth(int x, int y) const {
    return *kzf::DepthCell(kzf::State(), x, y);
}

void ZfCore::SetDepth(int x, int y, uint16_t value) {
    *kzf::DepthCell(kzf::State(), x, y) = value;
}

std::vector<LibCall> ZfCore::CallsOf(LibCall::Kind kind) const {
    std::vector<LibCall> out;
    std::copy_if(frame_->calls.begin(), frame_->calls.end(), std::back_inserter(out),
                 [kind](const LibCall& c) { return c.kind == kind; });
    return out;
}

}  // namespace kdx::zf::test

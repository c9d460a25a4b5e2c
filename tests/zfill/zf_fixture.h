// The z-fill module's code linked in directly, its drawing-library entries
// replaced by a stand-in that draws into a plain 8-bit frame with guard bytes
// around it and logs every call. Depth cells are read straight from the
// module's state.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "kdx/kdx_zf.h"
#include "zf_state.h"

namespace kdx::zf::test {

// One call the module made into the drawing library.
struct LibCall {
    enum Kind { kColour, kPoint, kHline, kLine, kFillRect, kTransfer } kind;
    std::array<int32_t, 4> args{};
    bool operator==(const LibCall&) const = default;
};

// The stand-in frame: width x height bytes, rows top down, guarded on every
// side; the window clip is the frame.
class FakeFrame {
  public:
    FakeFrame(int width, int height);
    ~FakeFrame();
    FakeFrame(const FakeFrame&) = delete;
    FakeFrame& operator=(const FakeFrame&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint8_t At(int x, int y) const;
    // How often the pixel was written since the last ResetCounts.
    int Writes(int x, int y) const;
    void ResetCounts();
    void Fill(uint8_t value);
    bool GuardsIntact() const;
    LibWindow* Window() { return reinterpret_cast<LibWindow*>(this); }

    std::vector<LibCall> calls;
    int32_t bitsPerPixel = 8;
    uint8_t colour = 0;

    // The stand-in's own drawing, called by the entries.
    void Put(int64_t x, int64_t y);
    void PutValue(int64_t x, int64_t y, uint8_t value);

  private:
    static constexpr int kGuard = 64;
    static constexpr uint8_t kGuardValue = 0xA5;
    size_t Index(int x, int y) const;
    int width_;
    int height_;
    int stride_;
    std::vector<uint8_t> bytes_;
    std::vector<int> writes_;
};

// Installs the stand-in as the module's KDX_LIB entries.
void InstallFakeLib();

// A polygon record with its vertices.
class Polygon {
  public:
    Polygon(uint32_t flags, std::initializer_list<ZfVertex> vertices, uint32_t mask = kEveryEdge);
    Polygon(uint32_t flags, const std::vector<ZfVertex>& vertices, uint32_t mask = kEveryEdge);
    ZfPolygon* Get() { return reinterpret_cast<ZfPolygon*>(storage_.get()); }
    ZfVertex& Vertex(size_t i) { return PolygonVertices(Get())[i]; }

  private:
    std::unique_ptr<unsigned char[]> storage_;
};

// Flags of a filled polygon in flat colour `colour`.
constexpr uint32_t Flat(uint32_t colour) {
    return ZP_FILL | ZP_CONVEX | (colour << ZP_FLAT_COLOUR_SHIFT);
}
constexpr uint32_t WithLine(uint32_t flags, uint32_t colour) {
    return flags | (colour << ZP_LINE_COLOUR_SHIFT);
}
constexpr uint32_t WithTransparency(uint32_t flags, uint32_t level) {
    return flags | (level << ZP_TRANSPARENCY_SHIFT);
}

// A vertex of a given depth and a shade of palette index `index` plus
// `fraction` 64ths.
constexpr ZfVertex V(int x, int y, int z = 100, int index = 0, int fraction = 0) {
    return ZfVertex{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                    static_cast<int16_t>(index * 64 + fraction)};
}

// The entries under test, as the module exports them.
extern "C" {
int32_t KZF_Open(const ZfOpenParams* params);
void KZF_Close();
int32_t KZF_OpenZBuffer(LibWindow* window, uint32_t flags, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1);
void KZF_CloseZBuffer();
void KZF_Clear(uint32_t flags, int32_t colour, int32_t depthByte);
void KZF_Z_FillPolygon(ZfPolygon* polygon);
int32_t KZF_GetVersionInfo(VersionInfo* info);
}

class ZfCore : public ::testing::Test {
  protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override;
    void TearDown() override;

    // Opens a region on the whole frame (or the given corners) with a depth
    // buffer of zeros and a frame of zeros; clears the call log.
    void OpenRegion(int x0 = 0, int y0 = 0, int x1 = kWidth - 1, int y1 = kHeight - 1,
                    uint32_t flags = ZBUF_FRAME | ZBUF_DEPTH);
    void Fill(Polygon& polygon) { KZF_Z_FillPolygon(polygon.Get()); }
    uint16_t Depth(int x, int y) const;
    void SetDepth(int x, int y, uint16_t value);
    std::vector<LibCall> CallsOf(LibCall::Kind kind) const;

    std::unique_ptr<FakeFrame> frame_;
};

}  // namespace kdx::zf::test

#include "reference.h"

namespace kdx::zf::test {
using reference::kThresholds;
using reference::ReferenceCovers;
}  // namespace kdx::zf::test

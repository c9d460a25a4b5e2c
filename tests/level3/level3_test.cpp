// The level-3 bridge: LEV3_INIT and LEV3_ZF records straight to the server
// over the real drawing library and z-fill module, the status word, the
// conversion of the region's host corners, and a missing z-fill module.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_path.h"
#include "kdx/kdx_zf.h"
#include "reference.h"
#include "scratch.h"

namespace kdx::test {
namespace {

namespace zf = kdx::zf;
using zf::ZfVertex;

// The three colours differ from one another and from 0, the value of an undrawn or cleared pixel,
// so a frame byte tells which operation wrote it.
constexpr int kBar = 3;
constexpr int kFlat = 2;
constexpr int kLine = 5;

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& b, size_t at, uint32_t v) {
    // Grows the buffer but never shrinks it, so fields may be written in either order; bytes
    // skipped over are zero.
    if (b.size() < at + 4) {
        b.resize(at + 4);
    }
    stream::WriteU32(b.data(), at, v);
}

// The data of a fill; `count` overrides the vertex count written.
Bytes FillData(uint32_t flags, const std::vector<ZfVertex>& vertices,
               std::optional<int32_t> count = std::nullopt) {
    Bytes b;
    // The written count can disagree with the vertices that follow, which is how the tests build
    // malformed records.
    PutU32(b, stream::kZfDataCount,
           static_cast<uint32_t>(count.value_or(static_cast<int32_t>(vertices.size()))));
    PutU32(b, stream::kZfDataFlags, flags);
    for (const ZfVertex& v : vertices) {
        // Vertices are appended right behind the count and flags, each as four 16-bit values: x,
        // y, z and shade.
        const size_t at = b.size();
        b.resize(at + stream::kZfVertexSize);
        stream::WriteI16(b.data(), at, v.x);
        stream::WriteI16(b.data(), at + 2, v.y);
        stream::WriteI16(b.data(), at + 4, v.z);
        stream::WriteI16(b.data(), at + 6, v.shade);
    }
    return b;
}

Bytes FillEdgesData(uint32_t flags, const std::vector<ZfVertex>& vertices, uint32_t mask) {
    Bytes b = FillData(flags, vertices);
    // The mask has a fixed offset that does not depend on the vertex count. The resize pads a
    // short vertex list with zeros up to it, or cuts a longer one there.
    b.resize(stream::kZfDataEdgeMask);
    PutU32(b, stream::kZfDataEdgeMask, mask);
    return b;
}

// Corners are in host coordinates, with y pointing up, unlike the vertices of a fill, whose y is a
// frame row.
Bytes RegionData(int x0, int y0, int x1, int y1) {
    Bytes b(8);
    stream::WriteI16(b.data(), 0, static_cast<int16_t>(x0));
    stream::WriteI16(b.data(), 2, static_cast<int16_t>(y0));
    stream::WriteI16(b.data(), 4, static_cast<int16_t>(x1));
    stream::WriteI16(b.data(), 6, static_cast<int16_t>(y1));
    return b;
}

constexpr ZfVertex V(int x, int y, int z = 100, int shade = 0) {
    return ZfVertex{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                    static_cast<int16_t>(shade)};
}

constexpr uint32_t FlatFlags(uint32_t colour) {
    return zf::ZP_FILL | zf::ZP_CONVEX | (colour << zf::ZP_FLAT_COLOUR_SHIFT);
}

// Fixture that talks to the server in raw records. Zf and Init build one record, run it and return
// the field the server answered in; the frame is then read to see what was really drawn.
class Level3Test : public DirectServer {
  protected:
    void SetUp() override {
        DirectServer::SetUp();
        // A skip or fatal failure in the base SetUp does not stop this function by itself, and
        // Bind needs a running server.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Bind();
    }
    void TearDown() override {
        // Sent while the server still exists, hence before the base TearDown, and only if an
        // instance was bound. It is sent whether or not the test opened the module.
        if (token_ != kNoServerInstance) {
            Zf(stream::kZopClose);
        }
        DirectServer::TearDown();
    }

    // One LEV3_ZF record; answers its result field.
    int32_t Zf(int16_t operation, const Bytes& data = {}) {
        Records records;
        // The length is a signed 16-bit field, so header and data together must stay within 32767
        // bytes.
        const size_t at = records.Add(stream::kCodeLev3Zf,
                                      static_cast<int16_t>(stream::kLev3ZfMinLength + data.size()));
        records.Word(at, stream::kLev3ZfOperation, operation);
        // Starts at 0, so a record the server leaves alone also reads as success. That is why the
        // tests look at pixels as well as at the result.
        records.Dword(at, stream::kLev3ZfResult, 0);
        records.Dword(at, stream::kLev3ZfByteCount, static_cast<uint32_t>(data.size()));
        // A marker the server has to replace; lastAddress_ keeps what came back for the test to
        // check.
        records.Dword(at, stream::kLev3ZfAddress, 0xABCD1234);
        std::copy(data.begin(), data.end(), records.At(at) + stream::kLev3ZfData);
        Run(records);
        lastAddress_ = records.AnswerDword(at, stream::kLev3ZfAddress);
        return static_cast<int32_t>(records.AnswerDword(at, stream::kLev3ZfResult));
    }

    int32_t Init() {
        Records records;
        const size_t at = records.Add(stream::kCodeLev3Init, stream::kLev3InitLength);
        // Sent as 7, so an answer of 256 must have been written by the server.
        records.Dword(at, stream::kLev3InitValue, 7);
        Run(records);
        return static_cast<int32_t>(records.AnswerDword(at, stream::kLev3InitValue));
    }

    // A bar over the whole window in colour kBar, through the 2-D command.
    void CoverWithBar() {
        // Without it, a cleared pixel could not be told from one that was never drawn, as both are
        // 0.
        Send(stream::kCodeBar, stream::kBarLength, {0, 0, kFrameWidth, kFrameHeight, kBar});
    }

    // Opens the module and a region over the whole frame, depth cleared.
    void OpenWholeFrame() {
        // The order matters: the module first, then the region, then its depth. A failed assertion
        // here leaves only this helper, not the calling test.
        ASSERT_EQ(Zf(stream::kZopOpen), 0);
        // The top is kFrameHeight, not one less, because host y maps to row H - y: y = H is row 0.
        ASSERT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 0, kFrameWidth - 1, kFrameHeight)), 0);
        ASSERT_EQ(Zf(stream::kZopClearDepth), 0);
    }

    uint32_t lastAddress_ = 0;
};

TEST_F(Level3Test, InitAnswers256AndTheSetUpCodesLeaveTheirRecords) {
    EXPECT_EQ(Init(), 256);
    for (const int16_t code :
         {stream::kCodeLev3InitInter, stream::kCodeLev3Reserved102, stream::kCodeLev3Reserved109}) {
        // The three codes take the same record, and the value must come back unchanged.
        Records records;
        const size_t at = records.Add(code, stream::kLev3InitInterLength);
        records.Dword(at, stream::kLev3InitInterValue, 0x55AA);
        Run(records);
        EXPECT_EQ(records.AnswerDword(at, stream::kLev3InitInterValue), 0x55AAu) << code;
    }
}

TEST_F(Level3Test, RegionCornersAreHostCoordinates) {
    CoverWithBar();
    ASSERT_EQ(Zf(stream::kZopOpen), 0);
    EXPECT_NE(lastAddress_, 0u);
    EXPECT_NE(lastAddress_, 0xABCD1234u) << "the host address is never kept";
    // (0, 0) lower left, (99, 49) upper right: frame rows H - 49 to H.
    ASSERT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 0, 99, 49)), 0);
    ASSERT_EQ(Zf(stream::kZopClearImage), 0);
    // Host y = 49 is row H - 49, the region's upper edge.
    const int top = kFrameHeight - 49;
    for (int row = 0; row < kFrameHeight - 1; ++row) {
        for (int x = 0; x < kFrameWidth - 1; ++x) {
            // Cut to the frame, whose last row is H - 1; the region's last
            // column and row stay.
            const bool cleared = x < 99 && row >= top && row < kFrameHeight - 1;
            // Cleared are columns 0 to 98 from row H - 49 down; everything else must still show
            // the bar, which proves that the corners were flipped and not taken as rows.
            ASSERT_EQ(Frame(x, row), cleared ? 0 : kBar) << x << ", " << row;
        }
    }
    EXPECT_EQ(Zf(stream::kZopCloseZbuffer), 0);
    // After the region is closed, the window must show the frame through the palette. The expected
    // picture is built from the frame itself, so this checks the copy to the screen, not the
    // clear.
    EXPECT_EQ(Mismatch(Window(),
                       [&] {
                           Picture p{kClientWidth, kClientHeight, {}};
                           for (int y = 0; y < kClientHeight; ++y) {
                               for (int x = 0; x < kClientWidth; ++x) {
                                   p.rgb.push_back(PaletteRgb(Frame(x, y)));
                               }
                           }
                           return p;
                       }()),
              "");
}

TEST_F(Level3Test, FlatTriangleCoversTheReferencePixels) {
    OpenWholeFrame();
    // Vertex y is a frame row counted from the top, so the same points go to the server and to the
    // reference without a flip.
    const std::vector<ZfVertex> triangle = {V(10, 10), V(120, 40), V(40, 100)};
    EXPECT_EQ(Zf(stream::kZopFill, FillData(FlatFlags(kFlat), triangle)), 0);
    for (int row = 0; row < kFrameHeight; ++row) {
        for (int x = 0; x < kFrameWidth - 1; ++x) {
            ASSERT_EQ(Frame(x, row), zf::reference::ReferenceCovers(triangle, x, row) ? kFlat : 0)
                << x << ", " << row;
        }
    }
}

TEST_F(Level3Test, FillBeforeTheRegionDrawsNothing) {
    ASSERT_EQ(Zf(stream::kZopOpen), 0);
    EXPECT_EQ(Zf(stream::kZopFill, FillData(FlatFlags(kFlat), {V(10, 10), V(60, 10), V(30, 50)})),
              0);
    // The answer is 0 either way, so the pixel decides. It lies well inside the triangle: in row
    // 20 the sides are at about x = 15 and x = 52.
    EXPECT_EQ(Frame(30, 20), 0);
}

TEST_F(Level3Test, FailedRegionSwitchesTheOperationsOffUntilInit) {
    ASSERT_EQ(Zf(stream::kZopOpen), 0);
    // y1 below y0 in host terms: the region's rows come out inverted.
    EXPECT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 50, 10, 40)), zf::kZBufferRegionFailed);
    // One set of data serves all four operations, since they must be refused with the stored
    // status whatever they carry.
    const Bytes triangle = FillData(FlatFlags(kFlat), {V(10, 10), V(60, 10), V(30, 50)});
    for (const int16_t op : {stream::kZopFill, stream::kZopClearDepth, stream::kZopClearImage,
                             stream::kZopCloseZbuffer}) {
        EXPECT_EQ(Zf(op, triangle), zf::kZBufferRegionFailed) << op;
    }
    EXPECT_EQ(Frame(30, 20), 0);
    EXPECT_EQ(Init(), 256);
    // No second open is needed: Init resets the status, and the module opened at the start is
    // still there.
    EXPECT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 0, 150, 110)), 0);
    EXPECT_EQ(Zf(stream::kZopClearDepth), 0);
    EXPECT_EQ(Zf(stream::kZopFill, triangle), 0);
    EXPECT_EQ(Frame(30, 20), kFlat);
}

TEST_F(Level3Test, UnknownOperationAnswersMinus1001UntilReset) {
    ASSERT_EQ(Zf(stream::kZopOpen), 0);
    ASSERT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 0, 150, 110)), 0);
    ASSERT_EQ(Zf(stream::kZopClearDepth), 0);
    // The status sticks: the valid fill that follows gets the same answer and draws nothing.
    EXPECT_EQ(Zf(4), stream::kZfStatusUnknownOperation);
    EXPECT_EQ(Zf(stream::kZopFill, FillData(FlatFlags(kFlat), {V(10, 10), V(60, 10), V(30, 50)})),
              stream::kZfStatusUnknownOperation);
    EXPECT_EQ(Frame(30, 20), 0);
    EXPECT_EQ(Zf(stream::kZopOpen), 0);  // open runs whatever the status, and resets it
}

TEST_F(Level3Test, HiddenLineEdgeMaskDrawsOnlyTheChosenEdgeOverTheFill) {
    OpenWholeFrame();
    const uint32_t flags =
        FlatFlags(kFlat) | zf::ZP_HIDDEN_LINE | (uint32_t{kLine} << zf::ZP_LINE_COLOUR_SHIFT);
    // Edge 0-1 runs along row 20 from column 20 to 80, drawn one column left.
    EXPECT_EQ(Zf(stream::kZopFillEdges, FillEdgesData(flags, {V(20, 20), V(80, 20), V(50, 90)}, 1)),
              0);
    // Shifted one column left, the edge covers columns 19 to 78. Mask 1 sets bit 0, which selects
    // edge 0-1.
    for (int x = 19; x < 79; ++x) {
        EXPECT_EQ(Frame(x, 20), kLine) << x;
    }
    // The other edges are not drawn: the fill reaches its boundary there.
    EXPECT_EQ(Frame(50, 89), 0);
    EXPECT_EQ(Frame(49, 88), kFlat);
    int lineColoured = 0;
    // Starts below row 20, where the chosen edge lies. The two other edges run down to row 90, so
    // drawing either would leave line-coloured pixels here.
    for (int row = 21; row < kFrameHeight; ++row) {
        for (int x = 0; x < kFrameWidth - 1; ++x) {
            lineColoured += Frame(x, row) == kLine;
        }
    }
    EXPECT_EQ(lineColoured, 0);
}

// A record never is read past its length: a count larger than the vertices
// present, a negative count, and an edge mask that is not there draw nothing.
TEST_F(Level3Test, RecordsTooShortForTheirCountDrawNothing) {
    OpenWholeFrame();
    const std::vector<ZfVertex> triangle = {V(10, 10), V(60, 10), V(30, 50)};
    // In turn: one vertex more than present, a huge count, a negative count, and three bytes that
    // cannot even hold the count.
    const Bytes records[] = {
        FillData(FlatFlags(kFlat), triangle, 4),
        FillData(FlatFlags(kFlat), triangle, 1000000),
        FillData(FlatFlags(kFlat), triangle, -3),
        Bytes{1, 0, 0},
    };
    for (const Bytes& data : records) {
        // The answer stays 0, so a short record does not switch later operations off as an unknown
        // operation does.
        EXPECT_EQ(Zf(stream::kZopFill, data), 0);
        EXPECT_EQ(Frame(30, 20), 0) << data.size();
    }
    EXPECT_EQ(Zf(stream::kZopFillEdges, FillData(FlatFlags(kFlat), triangle)), 0);
    EXPECT_EQ(Frame(30, 20), 0);
    // Three bytes where a region needs eight.
    EXPECT_EQ(Zf(stream::kZopOpenZbuffer, Bytes{1, 2, 3}), 0);
}

TEST_F(Level3Test, PolygonsOfMoreThan256VerticesAreDrawn) {
    OpenWholeFrame();
    // 300 vertices along the sides of a rectangle, starting mid-side.
    std::vector<ZfVertex> outline;
    // The loops add 50, 100, 100 and 50 vertices, and each stops one short of the next one's
    // start, so no point appears twice.
    for (int y = 60; y > 10; --y) outline.push_back(V(10, y));
    for (int x = 10; x < 110; ++x) outline.push_back(V(x, 10));
    for (int y = 10; y < 110; ++y) outline.push_back(V(110, y));
    for (int x = 110; x > 60; --x) outline.push_back(V(x, 110));
    ASSERT_GT(outline.size(), 256u);
    EXPECT_EQ(Zf(stream::kZopFill, FillData(FlatFlags(kFlat), outline)), 0);
    // The closing edge from (61, 110) to (10, 60) cuts off one corner of the rectangle, but at x =
    // 60 it is near row 109, so (60, 60) is still inside.
    EXPECT_EQ(Frame(60, 60), kFlat);
}

TEST_F(Level3Test, OperationsWithoutTheModuleDoNothing) {
    // With no open before them, the operations answer 0 rather than an error, and even the close
    // is accepted.
    EXPECT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 0, 99, 49)), 0);
    EXPECT_EQ(Zf(stream::kZopFill, FillData(FlatFlags(kFlat), {V(10, 10), V(60, 10), V(30, 50)})),
              0);
    EXPECT_EQ(Zf(stream::kZopClose), 0);
    EXPECT_EQ(Frame(30, 20), 0);
}

TEST_F(Level3Test, MissingModuleIsReportedAndTriedAgain) {
    const char* saved = std::getenv("KDX_MODULE_DIR");
    ASSERT_NE(saved, nullptr);
    // Copied, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string modules = saved;
    const std::string empty = ScratchPath("no_modules");
    std::filesystem::create_directories(empty);
    setenv("KDX_MODULE_DIR", empty.c_str(), 1);
    // Cleared first, so a message found below must come from this attempt.
    kdx_host_clear_logs();
    const int32_t status = Zf(stream::kZopOpen);
    // Restored before the first check, so a failing one cannot leave later tests looking in the
    // empty directory.
    setenv("KDX_MODULE_DIR", modules.c_str(), 1);
    std::filesystem::remove_all(empty);
    EXPECT_EQ(status, -1);
    char log[512] = {};
    kdx_host_message_log(log, sizeof log);
    EXPECT_NE(std::string(log).find("ZT_SERV: Unable to load KDX_ZF.DLL!"), std::string::npos)
        << log;
    // The failed open left its status behind, so this is refused with the same -1. The open below
    // runs despite it and now finds the module.
    EXPECT_EQ(Zf(stream::kZopOpenZbuffer, RegionData(0, 0, 99, 49)), -1) << "skipped";
    EXPECT_EQ(Zf(stream::kZopOpen), 0);
}

}  // namespace
}  // namespace kdx::test

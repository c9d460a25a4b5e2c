// Scripts of host calls run whole; the frame buffer they leave is compared
// pixel by pixel with a picture made without the server: by plain loops kept
// here, or by the drawing library called directly on a window of its own with
// the coordinates flipped by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "kdx/hw.h"
#include "kdx/kdx_lib.h"
#include "runner.h"
#include "scratch.h"

namespace kdx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kClientWidth = 160;
constexpr int kClientHeight = 120;
// This makes the frame 161 x 121. A host y lands in row kHeight - y, so y = 120 is row 1, y = 1 is
// the last row, 120, and y = 0 falls just below the buffer.
constexpr int kWidth = kClientWidth + 1;  // the frame buffer reaches both edges
constexpr int kHeight = kClientHeight + 1;

// False when the directory variable is unset or one of the five modules is absent; the tests then
// skip instead of failing.
bool ModulesBuilt() {
    const char* dir = std::getenv("KDX_MODULE_DIR");
    if (dir == nullptr) {
        return false;
    }
    for (const char* stem : {"tavow2w", "tavoth32", "zt_serv", "kdx_lib", "kdx_hw"}) {
        if (!fs::exists(fs::path(dir) / (std::string(stem) + ".so"))) {
            return false;
        }
    }
    return true;
}

using Frame = std::vector<uint8_t>;  // kWidth x kHeight, rows top down

// Runs a script of drawing calls between a binding with an identity palette
// and the frame buffer's dump.
Frame RunDrawing(const std::string& calls) {
    const std::string raw = ScratchPath("frame.raw");
    std::string script = "@window " + std::to_string(kClientWidth) + " " +
                         std::to_string(kClientHeight) + "\nGINIT 0 0 0 0 0\n";
    for (int i = 0; i < 16; ++i) {
        script += "SPALRGB " + std::to_string(i) + " " + std::to_string(i * 16) + " " +
                  std::to_string(255 - i * 16) + " " + std::to_string(i * 8) + "\n";
    }
    // The dump has to come before GCLOSE, while the binding that owns the picture is still open.
    script += "REALIZEPAL\n" + calls + "@raw " + raw + "\nGCLOSE\n";
    std::ostringstream out;
    {
        // The session lives in its own block, so it is gone before the dump is read and before a
        // caller opens a window of its own.
        tool::Session session(out);
        const auto error = tool::RunScript(tool::ParseScript(script), session);
        EXPECT_FALSE(error) << error->line << ": " << error->message;
    }
    // Prefilled with a value the scripts do not draw, as their colours stop at 15. If the dump is
    // missing or short, the unread bytes stay 0xEE and the comparison fails instead of passing on
    // zeros.
    Frame frame(static_cast<size_t>(kWidth) * kHeight, 0xEE);
    std::ifstream(raw, std::ios::binary)
        .read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    return frame;
}

// A plain picture: rows top down, every write bounded by the buffer.
struct Plain {
    Frame pixels = Frame(static_cast<size_t>(kWidth) * kHeight, 0);
    void Set(int x, int row, uint8_t value) {
        // Shapes may run past the edges; clipping happens here, pixel by pixel, so the loops that
        // call this need no limits of their own.
        if (x >= 0 && x < kWidth && row >= 0 && row < kHeight) {
            pixels[static_cast<size_t>(row) * kWidth + x] = value;
        }
    }
    // Host rectangle, corners in any order, filled.
    void Fill(int x1, int y1, int x2, int y2, uint8_t value) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
                // Flips the host's upward y into a row. The bar 120 10 200 -20 covers rows 111 to
                // 141 and columns 120 to 200, of which Set keeps rows 111 to 120 and columns 120
                // to 160.
                Set(x, kHeight - y, value);
            }
        }
    }
    // Unlike Fill, this needs x1 <= x2 and y1 <= y2; with swapped corners the loops would draw
    // nothing.
    void Outline(int x1, int y1, int x2, int y2, uint8_t value) {
        for (int x = x1; x <= x2; ++x) {
            Set(x, kHeight - y1, value);
            Set(x, kHeight - y2, value);
        }
        for (int y = y1; y <= y2; ++y) {
            Set(x1, kHeight - y, value);
            Set(x2, kHeight - y, value);
        }
    }
};

// Compares the common length only, which is enough here because both frames hold kWidth * kHeight
// bytes. The text is written at the first mismatch and stays untouched when there is none.
int Differences(const Frame& a, const Frame& b, std::string* first) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            if (count++ == 0 && first != nullptr) {
                *first = "(" + std::to_string(i % kWidth) + ", " + std::to_string(i / kWidth) +
                         "): " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
            }
        }
    }
    return count;
}

TEST(ImageScripts, BarsBoxesDotsAndSpansMatchAPlainPicture) {
    if (!ModulesBuilt()) {
        GTEST_SKIP() << "the host path is not built";
    }
    const Frame frame = RunDrawing(
        "BAR 10 20 0 5 3\n"
        "BAR 100 100 150 60 4\n"
        "BOX 0 0 9 9 5\n"
        "BOX 40 30 90 80 6\n"
        "HLN 20 70 110 7\n"
        "HLN 30 29 112 8\n"  // width 0: nothing
        "DOT 0 120 9\n"
        "DOT 160 0 10\n"
        "DOT 77 55 11\n"
        "BAR 120 10 200 -20 12\n");  // cut by the buffer's edges
    // Repeats the script in the same order, since shapes overlap: the box of colour 5 must
    // overwrite part of the bar of colour 3.
    Plain plain;
    plain.Fill(10, 20, 0, 5, 3);
    plain.Fill(100, 100, 150, 60, 4);
    plain.Outline(0, 0, 9, 9, 5);
    plain.Outline(40, 30, 90, 80, 6);
    // Both ends of the span are drawn: columns 20 to 70, 51 pixels in row 11. The span from 30 to
    // 29 has no counterpart here.
    for (int x = 20; x <= 70; ++x) {
        plain.Set(x, kHeight - 110, 7);
    }
    plain.Set(0, kHeight - 120, 9);
    // Row 121 lies outside the buffer, so this sets nothing: the test expects a dot at host y = 0
    // to be invisible.
    plain.Set(160, kHeight, 10);
    plain.Set(77, kHeight - 55, 11);
    plain.Fill(120, 10, 200, -20, 12);
    std::string first;
    EXPECT_EQ(Differences(frame, plain.pixels, &first), 0) << "first at " << first;
}

// The same lines drawn by the library on a window of the test's own.
class LibraryPicture {
  public:
    // If a module fails to load, lw_ stays null and Ready() answers false; the destructor copes
    // with that half-built state.
    LibraryPicture() {
        window_ = kdx_host_create_window(kClientWidth, kClientHeight, 0);
        lib_ = kdx_host_load_module("kdx_lib.dll");
        hw_ = kdx_host_load_module("kdx_hw.dll");
        if (lib_ == nullptr || hw_ == nullptr) {
            return;
        }
        lw_ = Proc<lib::RegisterWindow>("LIB_RegisterWindow")(window_, 0x10);
    }
    ~LibraryPicture() {
        // Unregistering comes first because its code lives in lib_, and the window goes last,
        // after the modules that worked on it.
        if (lw_ != nullptr) {
            Proc<lib::UnregisterWindow>("LIB_UnregisterWindow")(lw_);
        }
        for (void* module : {hw_, lib_}) {
            if (module != nullptr) {
                kdx_host_free_module(module);
            }
        }
        kdx_host_destroy_window(window_);
    }
    bool Ready() const { return lw_ != nullptr; }
    // A host line: rows flipped here, not by the server.
    void Line(int x1, int y1, int x2, int y2, int value, int ppop = PPOP_REPLACE) {
        // Mode and colour are set again for every line, so an exclusive-or line does not affect
        // the next one.
        Proc<lib::SetPpop>("LIB_SetPpop")(lw_, ppop);
        Proc<lib::SetFcolor>("LIB_SetFcolor")(lw_, value);
        Proc<lib::DrawLine>("LIB_DrawLine")(lw_, x1, kHeight - y1, x2, kHeight - y2);
    }
    Frame Pixels() const {
        using GetHandle = intptr_t (*)(intptr_t, int32_t);
        // The first argument is a window handle here, not a surface pointer, which is what
        // HW_HANDLE_BY_WINDOW in the selector stands for.
        const auto* frame = reinterpret_cast<const uint8_t*>(Proc<GetHandle>("HW_GetHandle", hw_)(
            window_, HW_HANDLE_BY_WINDOW + HW_HANDLE_FRAME_BUFFER));
        Frame pixels;
        // Rows are padded to a multiple of four: (161 + 3) & ~3 = 164. The copy takes 161 bytes
        // and skips 3, so the result has the tight layout of the dump.
        const size_t stride = (kWidth + 3) & ~3;
        for (int row = 0; row < kHeight; ++row) {
            pixels.insert(pixels.end(), frame + row * stride, frame + row * stride + kWidth);
        }
        return pixels;
    }

  private:
    template <typename Fn>
    Fn Proc(const char* name, void* module = nullptr) const {
        // A null module means lib_, as a default argument cannot name a member. The result is not
        // checked, so the module must be loaded.
        return reinterpret_cast<Fn>(kdx_host_get_proc(module != nullptr ? module : lib_, name));
    }
    uint16_t window_ = 0;
    void* lib_ = nullptr;
    void* hw_ = nullptr;
    LibWindow* lw_ = nullptr;
};

TEST(ImageScripts, LinesInEveryDirectionAndExclusiveOrMatchTheLibraryDrawingDirectly) {
    if (!ModulesBuilt()) {
        GTEST_SKIP() << "the host path is not built";
    }
    struct LineCase {
        int x1, y1, x2, y2, colour;
    };
    // Lines leave one centre in flat, steep, level and upright directions; the last two cross the
    // frame from points outside it. The colours differ, so a mismatch tells which line went wrong.
    const LineCase lines[] = {
        {80, 60, 150, 60, 1},  {80, 60, 150, 90, 2},   {80, 60, 150, 119, 3}, {80, 60, 110, 119, 4},
        {80, 60, 80, 119, 5},  {80, 60, 50, 119, 6},   {80, 60, 10, 110, 7},  {80, 60, 0, 60, 8},
        {80, 60, 10, 30, 9},   {80, 60, 20, 0, 10},    {80, 60, 80, 0, 11},   {80, 60, 120, 0, 12},
        {80, 60, 159, 25, 13}, {-20, 10, 200, 40, 14}, {5, 130, 60, -10, 15},
    };
    std::string calls;
    for (const LineCase& l : lines) {
        calls += "LN " + std::to_string(l.x1) + " " + std::to_string(l.y1) + " " +
                 std::to_string(l.x2) + " " + std::to_string(l.y2) + " " +
                 std::to_string(l.colour) + "\n";
    }
    // Exclusive-or lines: one crossing the others, one drawn twice.
    calls += "SDRWMODE 1\nLN 0 100 159 100 6\nLN 10 5 150 115 9\nLN 10 5 150 115 9\nSDRWMODE 0\n";
    const Frame frame = RunDrawing(calls);

    LibraryPicture library;
    // Fatal, because Line and Pixels need the loaded modules.
    ASSERT_TRUE(library.Ready());
    // Same order as in the script, because the lines share pixels and the later one wins.
    for (const LineCase& l : lines) {
        library.Line(l.x1, l.y1, l.x2, l.y2, l.colour);
    }
    // The line drawn twice is left out on purpose: v ^ 9 ^ 9 = v, so it must leave no trace in the
    // server's frame.
    library.Line(0, 100, 159, 100, 6, PPOP_XOR);
    std::string first;
    EXPECT_EQ(Differences(frame, library.Pixels(), &first), 0) << "first at " << first;
}

}  // namespace
}  // namespace kdx::test

// The work of the peer table, on kdx and on cairo, with memset and memcpy of
// the same bytes as the physical limits. Each benchmark is named
// "<system>/<operation>" and counts operations (text: characters) per second;
// bench/peers/run measures the X server's side with x11perf and puts all of it
// in one table. The operations follow x11perf's: a 600 x 600 window, objects
// at positions that move between calls, lines in every octant.
//
// Systems: kdx_direct is the drawing library called directly (no copy to the
// window); kdx_host is the whole host path (adapter, hand-over, thunk, server,
// library, and the copy of the changed area to the window at the end of each
// batch) on an 8-bit screen; cairo draws over pixman into a 32-bit image
// (cairo has no 8-bit colour format), without antialiasing; limit is memset or
// memcpy of the bytes the operation writes at 8 bits.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "bench_host.h"
#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/tavow2w.h"
#include "shapes/api.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kScreenBits = 8;
constexpr int kArea = 600;  // x11perf's window
constexpr int kSide = 100;  // rectangles, circles, images
constexpr int kEllipseMinor = 50;
constexpr int kTextColumns = 70;  // x11perf -f8text: 70 characters a line
constexpr int kFont8x13 = 8;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 13;
constexpr int kColour = 3;
constexpr uint32_t kSolid = 0xFFFFFFFFu;
constexpr uint32_t kDashes = 0xF0F0F0F0u;  // four on, four off
// x11perf tiles its rectangles with a 4 x 4 tile; the library's pattern is 16 x 16
// and repeats a 4 x 4 checker here.
constexpr uint8_t kTileBits[32] = {0xCC, 0xCC, 0xCC, 0xCC, 0x33, 0x33, 0x33, 0x33, 0xCC, 0xCC, 0xCC,
                                   0xCC, 0x33, 0x33, 0x33, 0x33, 0xCC, 0xCC, 0xCC, 0xCC, 0x33, 0x33,
                                   0x33, 0x33, 0xCC, 0xCC, 0xCC, 0xCC, 0x33, 0x33, 0x33, 0x33};

// Positions that move by a prime step inside the window, so that an object of
// `size` pixels stays inside it.
class Walker {
  public:
    explicit Walker(int size) : span_(std::max(1, kArea - size - 2)) {}
    int X() const { return 1 + x_; }
    int Y() const { return 1 + y_; }
    // The same positions as (x + 37) % span and (y + 53) % span, without a
    // division: at 5 ns a point, two divisions were a large part of the loop.
    void Next() {
        x_ = Wrap(x_ + kStepX);
        y_ = Wrap(y_ + kStepY);
    }

  private:
    static constexpr int kStepX = 37;
    static constexpr int kStepY = 53;
    int Wrap(int v) const {
        while (v >= span_) {
            v -= span_;
        }
        return v;
    }
    int span_;
    int x_ = 0;
    int y_ = 0;
};

// The far ends of lines of `length` pixels from (0, 0), one in each octant
// (0 to 7); the major axis holds length pixels, the minor two fifths of it.
// Worked out once before a benchmark's loop, as x11perf prepares its segments.
std::array<std::array<int, 2>, 8> LineEnds(int length) {
    const int major = length - 1;
    const int minor = major * 2 / 5;
    constexpr int kSigns[8][4] = {{1, 1, 0, 0},   {1, 1, 1, 0},   {-1, 1, 1, 0}, {-1, 1, 0, 0},
                                  {-1, -1, 0, 0}, {-1, -1, 1, 0}, {1, -1, 1, 0}, {1, -1, 0, 0}};
    std::array<std::array<int, 2>, 8> ends{};
    for (size_t i = 0; i < ends.size(); ++i) {
        const auto& sign = kSigns[i];
        const int dx = sign[2] != 0 ? minor : major;
        const int dy = sign[2] != 0 ? major : minor;
        ends[i] = {sign[0] * dx, sign[1] * dy};
    }
    return ends;
}

// Lines of `length` pixels, one octant after the other, round a position that
// moves on after every eighth line; both ends stay inside the window.
class LineWalk {
  public:
    struct Line {
        int x1, y1, x2, y2;
    };
    explicit LineWalk(int length) : length_(length), at_(length), ends_(LineEnds(length)) {}
    Line Next() {
        const auto& end = ends_[static_cast<size_t>(octant_)];
        const int x = at_.X() + (end[0] < 0 ? length_ : 0);
        const int y = at_.Y() + (end[1] < 0 ? length_ : 0);
        octant_ = (octant_ + 1) % 8;
        if (octant_ == 0) {
            at_.Next();
        }
        return Line{x, y, x + end[0], y + end[1]};
    }

  private:
    int length_;
    Walker at_;
    std::array<std::array<int, 2>, 8> ends_;
    int octant_ = 0;
};

// ---- kdx, the library directly -----------------------------------------------------------

struct Lib {
    LibWindow* w = nullptr;
    kdx::lib::DrawPoint drawPoint = nullptr;
    kdx::lib::DrawLine drawLine = nullptr;
    kdx::lib::DrawHline drawHline = nullptr;
    kdx::lib::DrawVline drawVline = nullptr;
    kdx::lib::StyledLine styledLine = nullptr;
    kdx::lib::FillRect fillRect = nullptr;
    kdx::lib::DrawRect drawRect = nullptr;
    kdx::lib::DrawCircle drawCircle = nullptr;
    kdx::lib::DrawOval drawOval = nullptr;
    kdx::lib::FillOval fillOval = nullptr;
    kdx::lib::Host2GspXY host2Gsp = nullptr;
    kdx::lib::Gsp2HostXY gsp2Host = nullptr;
    kdx::lib::Bitblt bitblt = nullptr;
    kdx::lib::PatnFillRect patnFillRect = nullptr;
    kdx::lib::SetFontFile setFontFile = nullptr;
    kdx::lib::LoadinstFont loadFont = nullptr;
    kdx::lib::TextOut textOut = nullptr;
    kdx::lib::TranspOn transpOn = nullptr;
    kdx::lib::TranspOff transpOff = nullptr;
};

template <typename Proc>
Proc Bind(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

void SetUpScreen() {
    static const bool done = [] {
        if (kdx_host_set_screen(kScreenWidth, kScreenHeight, kScreenBits) != 0) {
            std::fprintf(stderr, "screen %dx%dx%d refused\n", kScreenWidth, kScreenHeight,
                         kScreenBits);
        }
        return true;
    }();
    (void)done;
}

Lib OpenLib() {
    SetUpScreen();
    Lib lib;
    void* module = kdx_host_load_module("kdx_lib.dll");
    if (module == nullptr) {
        return lib;
    }
    lib.drawPoint = Bind<kdx::lib::DrawPoint>(module, "LIB_DrawPoint");
    lib.drawLine = Bind<kdx::lib::DrawLine>(module, "LIB_DrawLine");
    lib.drawHline = Bind<kdx::lib::DrawHline>(module, "LIB_DrawHline");
    lib.drawVline = Bind<kdx::lib::DrawVline>(module, "LIB_DrawVline");
    lib.styledLine = Bind<kdx::lib::StyledLine>(module, "LIB_StyledLine");
    lib.fillRect = Bind<kdx::lib::FillRect>(module, "LIB_FillRect");
    lib.drawRect = Bind<kdx::lib::DrawRect>(module, "LIB_DrawRect");
    lib.drawCircle = Bind<kdx::lib::DrawCircle>(module, "LIB_DrawCircle");
    lib.drawOval = Bind<kdx::lib::DrawOval>(module, "LIB_DrawOval");
    lib.fillOval = Bind<kdx::lib::FillOval>(module, "LIB_FillOval");
    lib.host2Gsp = Bind<kdx::lib::Host2GspXY>(module, "LIB_Host2GspXY");
    lib.gsp2Host = Bind<kdx::lib::Gsp2HostXY>(module, "LIB_Gsp2HostXY");
    lib.bitblt = Bind<kdx::lib::Bitblt>(module, "LIB_Bitblt");
    lib.patnFillRect = Bind<kdx::lib::PatnFillRect>(module, "LIB_PatnFillRect");
    lib.setFontFile = Bind<kdx::lib::SetFontFile>(module, "LIB_SetFontFile");
    lib.loadFont = Bind<kdx::lib::LoadinstFont>(module, "LIB_LoadinstFont");
    lib.textOut = Bind<kdx::lib::TextOut>(module, "LIB_TextOut");
    lib.transpOn = Bind<kdx::lib::TranspOn>(module, "LIB_TranspOn");
    lib.transpOff = Bind<kdx::lib::TranspOff>(module, "LIB_TranspOff");
    const auto registerWindow = Bind<kdx::lib::RegisterWindow>(module, "LIB_RegisterWindow");
    const uint16_t window = kdx_host_create_window(kArea, kArea, 0);
    lib.w = registerWindow != nullptr ? registerWindow(window, 0) : nullptr;
    if (lib.w == nullptr || lib.patnFillRect == nullptr) {
        lib.w = nullptr;
        return lib;
    }
    Bind<kdx::lib::SetFcolor>(module, "LIB_SetFcolor")(lib.w, kColour);
    static const kdx::PatternDesc tile{0, 0, 0, kTileBits};
    Bind<kdx::lib::SetPatn>(module, "LIB_SetPatn")(lib.w, &tile);
    return lib;
}

const Lib& TheLib() {
    static const Lib lib = OpenLib();
    return lib;
}

template <typename Body>
void WithLib(benchmark::State& state, Body body) {
    const Lib& lib = TheLib();
    if (lib.w == nullptr) {
        state.SkipWithError("kdx_lib.dll unavailable");
        return;
    }
    body(lib);
}

void BM_DirectPoints(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        Walker at(1);
        for (auto _ : state) {
            lib.drawPoint(lib.w, at.X(), at.Y());
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectPoints)->Name("kdx_direct/points");

void BM_DirectLines(benchmark::State& state) {
    const auto length = static_cast<int>(state.range(0));
    WithLib(state, [&](const Lib& lib) {
        LineWalk walk(length);
        for (auto _ : state) {
            const LineWalk::Line l = walk.Next();
            lib.drawLine(lib.w, l.x1, l.y1, l.x2, l.y2);
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectLines)->Name("kdx_direct/line")->Arg(10)->Arg(100)->Arg(500);

void BM_DirectHline(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        Walker at(kSide);
        for (auto _ : state) {
            lib.drawHline(lib.w, at.X(), at.Y(), kSide);
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectHline)->Name("kdx_direct/hline100");

void BM_DirectVline(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        Walker at(kSide);
        for (auto _ : state) {
            lib.drawVline(lib.w, at.X(), at.Y(), kSide);
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectVline)->Name("kdx_direct/vline100");

void BM_DirectDashed(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        LineWalk walk(kSide);
        for (auto _ : state) {
            const LineWalk::Line l = walk.Next();
            lib.styledLine(lib.w, l.x1, l.y1, l.x2, l.y2, kDashes, 1);
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectDashed)->Name("kdx_direct/dashed100");

// A call that takes (width, height, x, y) for every box-shaped operation.
template <auto Member>
void BM_DirectBox(benchmark::State& state) {
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    WithLib(state, [&](const Lib& lib) {
        Walker at(kSide);
        for (auto _ : state) {
            (lib.*Member)(lib.w, width, height, at.X(), at.Y());
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectBox<&Lib::fillRect>)->Name("kdx_direct/rect100")->Args({kSide, kSide});
BENCHMARK(BM_DirectBox<&Lib::drawRect>)->Name("kdx_direct/orect100")->Args({kSide, kSide});
BENCHMARK(BM_DirectBox<&Lib::fillOval>)->Name("kdx_direct/fcircle100")->Args({kSide, kSide});
BENCHMARK(BM_DirectBox<&Lib::drawOval>)
    ->Name("kdx_direct/ellipse100")
    ->Args({kSide, kEllipseMinor});
BENCHMARK(BM_DirectBox<&Lib::fillOval>)
    ->Name("kdx_direct/fellipse100")
    ->Args({kSide, kEllipseMinor});
BENCHMARK(BM_DirectBox<&Lib::patnFillRect>)->Name("kdx_direct/tiledfill100")->Args({kSide, kSide});

void BM_DirectCircle(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        Walker at(kSide);
        for (auto _ : state) {
            lib.drawCircle(lib.w, kSide / 2, at.X() + kSide / 2, at.Y() + kSide / 2, kSolid);
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectCircle)->Name("kdx_direct/circle100");

std::vector<uint8_t> Image() {
    std::vector<uint8_t> image(kSide * kSide);
    std::iota(image.begin(), image.end(), uint8_t{0});
    return image;
}

void BM_DirectPutImage(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        const std::vector<uint8_t> image = Image();
        Walker at(kSide);
        for (auto _ : state) {
            lib.host2Gsp(lib.w, image.data(), kSide, 0, 0, 0, 0, at.X(), at.Y(), kSide, kSide, 8,
                         0);
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectPutImage)->Name("kdx_direct/putimage100");

void BM_DirectGetImage(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        std::vector<uint8_t> image(kSide * kSide);
        Walker at(kSide);
        for (auto _ : state) {
            lib.gsp2Host(lib.w, 0, 0, image.data(), kSide, at.X(), at.Y(), 0, 0, kSide, kSide, 8,
                         0);
            benchmark::DoNotOptimize(image.data());
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectGetImage)->Name("kdx_direct/getimage100");

void BM_DirectCopyArea(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        Walker at(kSide);
        for (auto _ : state) {
            lib.bitblt(lib.w, kSide, kSide, at.Y(), at.X(), at.X(), at.Y());
            at.Next();
        }
        state.SetItemsProcessed(state.iterations());
    });
}
BENCHMARK(BM_DirectCopyArea)->Name("kdx_direct/copyarea100");

// The font of the text rows: misc-fixed 8 x 13, font 8 of the KDX_FONT.RSC
// that the build puts beside the modules (the library finds it there by its
// default name); KDX_PEERS_FONT may name another font number.
int TextFont() {
    const char* chosen = std::getenv("KDX_PEERS_FONT");
    return chosen != nullptr && chosen[0] != '\0' ? std::atoi(chosen) : kFont8x13;
}

// 70 characters a line, as x11perf -f8text draws them.
std::string TextLine() {
    std::string line(kTextColumns, 'x');
    for (int i = 0; i < kTextColumns; ++i) {
        line[static_cast<size_t>(i)] = static_cast<char>('!' + i % 90);
    }
    return line;
}

// Lines of the 8 x 13 font, counted in characters as x11perf -f8text counts
// them. Its PolyText draws the glyphs' set pixels only: the library draws
// transparent text for this row and opaque again afterwards.
void BM_DirectText(benchmark::State& state) {
    WithLib(state, [&](const Lib& lib) {
        const int font = TextFont();
        if (lib.textOut == nullptr || lib.loadFont == nullptr || lib.transpOn == nullptr) {
            state.SkipWithError("the library has no text");
            return;
        }
        lib.setFontFile(lib.w, nullptr);
        if (lib.loadFont(lib.w, font) != font) {
            state.SkipWithError("font 8 of KDX_FONT.RSC did not load");
            return;
        }
        const std::string line = TextLine();
        lib.transpOn(lib.w);
        Walker at(kTextColumns * kCellWidth);
        for (auto _ : state) {
            lib.textOut(lib.w, at.X(), at.Y(), line.c_str());
            at.Next();
        }
        lib.transpOff(lib.w);
        state.SetItemsProcessed(state.iterations() * kTextColumns);
    });
}
BENCHMARK(BM_DirectText)->Name("kdx_direct/text8x13");

// ---- kdx, the whole host path -----------------------------------------------------------

class Host : public kdx::bench::BenchHost {
  public:
    Host() : BenchHost((SetUpScreen(), kArea), kArea, true) {}
    // Hands over what is still buffered and waits for its copy to the window.
    void Finish() const {
        int16_t r = 0, g = 0, b = 0;
        Entry<decltype(&QPALRGB)>("QPALRGB")(0, &r, &g, &b);
    }
};

// One host for every benchmark: the adapter serves one instance at a time.
Host& TheHost() {
    static Host host;
    return host;
}

template <typename Body>
void WithHost(benchmark::State& state, Body body) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    body(host);
    host.Finish();
    state.SetItemsProcessed(state.iterations());
}

// Host y grows upwards; the positions stay inside the window either way.
void BM_HostPoints(benchmark::State& state) {
    WithHost(state, [&](const Host& host) {
        const auto dot = host.Entry<decltype(&DOT)>("DOT");
        Walker at(1);
        for (auto _ : state) {
            dot(static_cast<int16_t>(at.X()), static_cast<int16_t>(at.Y()), kColour);
            at.Next();
        }
    });
}
BENCHMARK(BM_HostPoints)->Name("kdx_host/points");

void BM_HostLines(benchmark::State& state) {
    const auto length = static_cast<int>(state.range(0));
    WithHost(state, [&](const Host& host) {
        const auto line = host.Entry<decltype(&LN)>("LN");
        LineWalk walk(length);
        for (auto _ : state) {
            const LineWalk::Line l = walk.Next();
            line(static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1), static_cast<int16_t>(l.x2),
                 static_cast<int16_t>(l.y2), kColour);
        }
    });
}
BENCHMARK(BM_HostLines)->Name("kdx_host/line")->Arg(10)->Arg(100)->Arg(500);

void BM_HostHline(benchmark::State& state) {
    WithHost(state, [&](const Host& host) {
        const auto hln = host.Entry<decltype(&HLN)>("HLN");
        Walker at(kSide);
        for (auto _ : state) {
            hln(static_cast<int16_t>(at.X()), static_cast<int16_t>(at.X() + kSide - 1),
                static_cast<int16_t>(at.Y()), kColour);
            at.Next();
        }
    });
}
BENCHMARK(BM_HostHline)->Name("kdx_host/hline100");

void BM_HostVline(benchmark::State& state) {
    WithHost(state, [&](const Host& host) {
        const auto line = host.Entry<decltype(&LN)>("LN");
        Walker at(kSide);
        for (auto _ : state) {
            const auto x = static_cast<int16_t>(at.X());
            line(x, static_cast<int16_t>(at.Y()), x, static_cast<int16_t>(at.Y() + kSide - 1),
                 kColour);
            at.Next();
        }
    });
}
BENCHMARK(BM_HostVline)->Name("kdx_host/vline100");

// BAR fills and BOX outlines the rectangle between two corners.
template <auto Name>
void BM_HostBox(benchmark::State& state) {
    WithHost(state, [&](const Host& host) {
        const auto box = host.Entry<decltype(&BAR)>(Name);
        Walker at(kSide);
        for (auto _ : state) {
            box(static_cast<int16_t>(at.X()), static_cast<int16_t>(at.Y()),
                static_cast<int16_t>(at.X() + kSide - 1), static_cast<int16_t>(at.Y() + kSide - 1),
                kColour);
            at.Next();
        }
    });
}
constexpr char kBar[] = "BAR";
constexpr char kBox[] = "BOX";
BENCHMARK(BM_HostBox<kBar>)->Name("kdx_host/rect100");
BENCHMARK(BM_HostBox<kBox>)->Name("kdx_host/orect100");

void BM_HostPutImage(benchmark::State& state) {
    WithHost(state, [&](const Host& host) {
        const auto putbits = host.Entry<decltype(&PUTBITS)>("PUTBITS");
        const std::vector<uint8_t> image = Image();
        Walker at(kSide);
        for (auto _ : state) {
            putbits(static_cast<int16_t>(at.X()), static_cast<int16_t>(at.Y()),
                    static_cast<int16_t>(at.X() + kSide - 1),
                    static_cast<int16_t>(at.Y() + kSide - 1), image.data());
            at.Next();
        }
    });
}
BENCHMARK(BM_HostPutImage)->Name("kdx_host/putimage100");

// Each GETBITS is a query: one hand-over per call, as each x11perf GetImage
// is one round trip.
void BM_HostGetImage(benchmark::State& state) {
    WithHost(state, [&](const Host& host) {
        const auto getbits = host.Entry<decltype(&GETBITS)>("GETBITS");
        std::vector<uint8_t> image(kSide * kSide + 64);
        Walker at(kSide);
        for (auto _ : state) {
            getbits(static_cast<int16_t>(at.X()), static_cast<int16_t>(at.Y()),
                    static_cast<int16_t>(at.X() + kSide - 1),
                    static_cast<int16_t>(at.Y() + kSide - 1), image.data());
            benchmark::DoNotOptimize(image.data());
            at.Next();
        }
    });
}
BENCHMARK(BM_HostGetImage)->Name("kdx_host/getimage100");

// TXT of the same lines, transparent, in font 8 chosen once with STXT; each
// TXT is its own record, the batch handed over at the end.
void BM_HostText(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.Ready()) {
        state.SkipWithError("the host path is not available");
        return;
    }
    host.Entry<decltype(&STXT)>("STXT")(static_cast<int16_t>(TextFont()));
    const std::string line = TextLine();
    std::vector<uint8_t> text{static_cast<uint8_t>(line.size())};  // its length byte in front
    text.insert(text.end(), line.begin(), line.end());
    const auto txt = host.Entry<decltype(&TXT)>("TXT");
    Walker at(kTextColumns * kCellWidth);
    for (auto _ : state) {
        txt(static_cast<int16_t>(at.X()), static_cast<int16_t>(at.Y() + kCellHeight), text.data(),
            kColour, 0, 0, 0);
        at.Next();
    }
    host.Finish();
    state.SetItemsProcessed(state.iterations() * kTextColumns);
}
BENCHMARK(BM_HostText)->Name("kdx_host/text8x13");

// ---- cairo over pixman ------------------------------------------------------------------

struct Cairo {
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* image = nullptr;  // a 100 x 100 source for image copies
    cairo_pattern_t* tile = nullptr;   // 4 x 4 checker, repeated
    cairo_t* cr = nullptr;
};

Cairo OpenCairo() {
    Cairo c;
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kArea, kArea);
    c.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    {
        cairo_t* t = cairo_create(tile);
        cairo_set_source_rgb(t, 1, 1, 1);
        cairo_paint(t);
        cairo_set_source_rgb(t, 0, 0, 0);
        cairo_rectangle(t, 0, 0, 2, 2);
        cairo_rectangle(t, 2, 2, 2, 2);
        cairo_fill(t);
        cairo_destroy(t);
    }
    c.tile = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(c.tile, CAIRO_EXTEND_REPEAT);
    cairo_surface_destroy(tile);
    c.cr = cairo_create(c.surface);
    cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(c.cr, 1.0);
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_operator(c.cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(c.cr, 0.2, 0.6, 0.9);
    return c;
}

Cairo& TheCairo() {
    static Cairo c = OpenCairo();
    return c;
}

// Pixel centres for one-pixel-wide strokes.
constexpr double kHalf = 0.5;

void BM_CairoPoints(benchmark::State& state) {
    cairo_t* cr = TheCairo().cr;
    Walker at(1);
    for (auto _ : state) {
        cairo_rectangle(cr, at.X(), at.Y(), 1, 1);
        cairo_fill(cr);
        at.Next();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoPoints)->Name("cairo/points");

void StrokeLine(cairo_t* cr, double x1, double y1, double x2, double y2) {
    cairo_move_to(cr, x1 + kHalf, y1 + kHalf);
    cairo_line_to(cr, x2 + kHalf, y2 + kHalf);
    cairo_stroke(cr);
}

void BM_CairoLines(benchmark::State& state) {
    const auto length = static_cast<int>(state.range(0));
    const bool dashed = state.range(1) != 0;
    cairo_t* cr = TheCairo().cr;
    if (dashed) {
        const double dashes[] = {4.0, 4.0};
        cairo_set_dash(cr, dashes, 2, 0);
    }
    LineWalk walk(length);
    for (auto _ : state) {
        const LineWalk::Line l = walk.Next();
        StrokeLine(cr, l.x1, l.y1, l.x2, l.y2);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoLines)->Name("cairo/line")->Args({10, 0})->Args({100, 0})->Args({500, 0});
BENCHMARK(BM_CairoLines)->Name("cairo/dashed100")->Args({kSide, 1});

void BM_CairoAxisLine(benchmark::State& state) {
    const bool vertical = state.range(0) != 0;
    cairo_t* cr = TheCairo().cr;
    Walker at(kSide);
    for (auto _ : state) {
        const int x = at.X();
        const int y = at.Y();
        StrokeLine(cr, x, y, vertical ? x : x + kSide - 1, vertical ? y + kSide - 1 : y);
        at.Next();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoAxisLine)->Name("cairo/hline100")->Arg(0);
BENCHMARK(BM_CairoAxisLine)->Name("cairo/vline100")->Arg(1);

void BM_CairoRect(benchmark::State& state) {
    const bool outline = state.range(0) != 0;
    const bool tiled = state.range(1) != 0;
    Cairo& c = TheCairo();
    if (tiled) {
        cairo_set_source(c.cr, c.tile);
    }
    Walker at(kSide);
    for (auto _ : state) {
        if (outline) {
            cairo_rectangle(c.cr, at.X() + kHalf, at.Y() + kHalf, kSide - 1, kSide - 1);
            cairo_stroke(c.cr);
        } else {
            cairo_rectangle(c.cr, at.X(), at.Y(), kSide, kSide);
            cairo_fill(c.cr);
        }
        at.Next();
    }
    cairo_set_source_rgb(c.cr, 0.2, 0.6, 0.9);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoRect)->Name("cairo/rect100")->Args({0, 0});
BENCHMARK(BM_CairoRect)->Name("cairo/orect100")->Args({1, 0});
BENCHMARK(BM_CairoRect)->Name("cairo/tiledfill100")->Args({0, 1});

// Ellipses as a circle path scaled; range(0) minor axis, range(1) filled.
void BM_CairoOval(benchmark::State& state) {
    const auto minor = static_cast<double>(state.range(0));
    const bool filled = state.range(1) != 0;
    cairo_t* cr = TheCairo().cr;
    Walker at(kSide);
    for (auto _ : state) {
        cairo_save(cr);
        cairo_translate(cr, at.X() + kSide / 2.0, at.Y() + minor / 2.0);
        cairo_scale(cr, 1.0, minor / kSide);
        cairo_arc(cr, 0, 0, kSide / 2.0 - kHalf, 0, 2 * std::numbers::pi);
        cairo_restore(cr);  // the stroke keeps its one-pixel width
        if (filled) {
            cairo_fill(cr);
        } else {
            cairo_stroke(cr);
        }
        at.Next();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoOval)->Name("cairo/circle100")->Args({kSide, 0});
BENCHMARK(BM_CairoOval)->Name("cairo/fcircle100")->Args({kSide, 1});
BENCHMARK(BM_CairoOval)->Name("cairo/ellipse100")->Args({kEllipseMinor, 0});
BENCHMARK(BM_CairoOval)->Name("cairo/fellipse100")->Args({kEllipseMinor, 1});

// range(0): 0 put (image into the window), 1 get (window into the image),
// 2 copy area: cairo copies no surface onto itself, so the area comes from a
// second image, as x11perf -copypixwin does.
void BM_CairoImage(benchmark::State& state) {
    const auto kind = state.range(0);
    Cairo& c = TheCairo();
    cairo_t* toImage = cairo_create(c.image);
    cairo_set_operator(toImage, CAIRO_OPERATOR_SOURCE);
    Walker at(kSide);
    for (auto _ : state) {
        if (kind == 1) {
            cairo_set_source_surface(toImage, c.surface, -at.X(), -at.Y());
            cairo_paint(toImage);
        } else {
            cairo_set_source_surface(c.cr, c.image, at.X(), at.Y());
            cairo_rectangle(c.cr, at.X(), at.Y(), kSide, kSide);
            cairo_fill(c.cr);
        }
        at.Next();
    }
    cairo_surface_flush(c.image);
    cairo_destroy(toImage);
    cairo_set_source_rgb(c.cr, 0.2, 0.6, 0.9);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoImage)->Name("cairo/putimage100")->Arg(0);
BENCHMARK(BM_CairoImage)->Name("cairo/getimage100")->Arg(1);
BENCHMARK(BM_CairoImage)->Name("cairo/copyarea100")->Arg(2);

// ---- The physical limits: memset and memcpy of the same bytes at 8 bits ----------------

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kArea) * kArea);
    std::vector<uint8_t> image = Image();
    uint8_t* At(int x, int y) { return pixels.data() + static_cast<size_t>(y) * kArea + x; }
};

// range(0): 0 memset of a 100 x 100 rectangle; 1 memcpy of an image into it.
void BM_Limit(benchmark::State& state) {
    const auto kind = state.range(0);
    Frame frame;
    Walker at(kSide);
    for (auto _ : state) {
        for (int row = 0; row < kSide; ++row) {
            uint8_t* line = frame.At(at.X(), at.Y() + row);
            const uint8_t* image = frame.image.data() + static_cast<size_t>(row) * kSide;
            if (kind == 0) {
                std::memset(line, kColour, kSide);
            } else {
                std::memcpy(line, image, kSide);
            }
        }
        benchmark::ClobberMemory();
        at.Next();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Limit)->Name("limit/memset100")->Arg(0);
BENCHMARK(BM_Limit)->Name("limit/memcpy100")->Arg(1);

}  // namespace

BENCHMARK_MAIN();

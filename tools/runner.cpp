#include "runner.h"

#include "level3_script.h"

namespace kdx::tool {
namespace {

std::string RunDirective(const Statement& st, Session& session) {
    switch (st.directive) {
        case Directive::kScreen:
            return session.SetScreen(st.words[0], st.words[1], st.words[2]);
        case Directive::kWindow:
            return session.SetWindowSize(st.words[0], st.words[1]);
        case Directive::kPng:
            return session.SavePng(st.text);
        case Directive::kRaw:
            return session.SaveRaw(st.text);
        case Directive::kPause:  // the hooks wait, when there are any
        case Directive::kNone:
            break;
    }
    return {};
}

std::string RunEntry(const Statement& st, Session& session) {
    if (auto error = session.Start(); !error.empty()) {
        return error;
    }
    if (session.Proc(st.entry->name) == nullptr) {
        return "the adapter has no entry " + std::string(st.entry->name);
    }
    st.entry->run(session, st);
    return {};
}

}  // namespace

std::optional<RunError> RunScript(const ParsedScript& script, Session& session, RunHooks* hooks) {
    if (script.error) {
        return RunError{script.error->line, script.error->message};
    }
    for (const Statement& st : script.statements) {
        const std::string error =
            st.entry != nullptr ? RunEntry(st, session) : RunDirective(st, session);
        if (!error.empty()) {
            return RunError{st.line, error};
        }
        if (hooks != nullptr) {
            const bool go = st.directive == Directive::kPause ? hooks->Pause(session)
                                                              : hooks->AfterStatement(st, session);
            if (!go) {
                return std::nullopt;
            }
        }
    }
    if (hooks != nullptr) {
        hooks->End(session);
    }
    return std::nullopt;
}

namespace {

// Text in several fonts of KDX_FONT.RSC, and the logo stamp: the marker
// texts "M+" and "M-" give its column (half-way between them), "F1" then "F2"
// on another row its row (two cells and the logo's height above "F1").
std::string DemoText() {
    return R"(# labels in several fonts
QTXTRES 1
STXT 12
TXT 40 444 "kdx 2-D sheet" 6 0 0 1
STXT 16
TXT 340 446 "Bars and rubber lines" 10 0 0 1
STXT 14
TXT 40 184 "Plate 260 x 240 with four holes" 1 0 0 1
STXT 7
TXT 110 14 "a star of sixteen lines" 9 0 0 1
STXT 2
TXT 452 30 "scale 1:1   sheet 1 of 1" 9 11 0 1
STXT 16
TXT 660 446 "3-D: shaded, hidden lines" 10 0 0 1
STXT 2
TXT 366 88 "the sheet replayed from its display list" 9 0 0 1
# the logo stamp, placed by the host's marker texts
STXT 3
QTXTRES 3
TXT 790 166 "M+" 8 1 1 1
TXT 835 166 "M-" 8 1 1 1
TXT 790 79 "F1" 8 1 1 1
TXT 830 69 "F2" 8 1 1 1
STXT 1
)";
}

// The demo's 3-D part: a shaded torus drawn with hidden lines through the
// level-3 commands, in a framed viewport in the panel right of the sheet.
std::string Level3DemoSection() {
    constexpr int kFrameHeight = 481;  // the 480-row window's frame buffer
    constexpr int kLeft = 652;
    constexpr int kTop = kFrameHeight - 438;
    constexpr int kWidth = 296;
    constexpr int kHeight = 207;
    constexpr int kFirstShade = 32;
    constexpr int kLineColour = 11;
    return "# a shaded torus with hidden lines through the level-3 commands\nBOX 650 230 949 440 "
           "9\n" +
           level3::TorusScene(kLeft, kTop, kWidth, kHeight, kFrameHeight, kFirstShade, kLineColour);
}

// Display lists in the demo: the sheet's outlines recorded in a display list
// (with no view active, so nothing is drawn while recording), then replayed
// at a third of their size into a second area of the window, the one the
// box cursor frames at the end.
std::string DisplayListSection() {
    std::string script =
        R"(# display lists: the sheet recorded once, replayed small in a second area
DL_OPEN budget=50
DL_CREATE_DL
DL_START
)";
    const auto polyline = [&script](int colour, std::initializer_list<int> points) {
        script += "DL_SET_COLOR colour=" + std::to_string(colour) + "\nDL_POLYLINE points=";
        const char* separator = "";
        for (int value : points) {
            script += separator + std::to_string(value);
            separator = ",";
        }
        script += "\n";
    };
    const auto box = [&polyline](int colour, int x0, int y0, int x1, int y1) {
        polyline(colour, {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0});
    };
    script += "DL_SET_PICKID id=1\n";
    box(9, 4, 4, 635, 475);
    box(9, 8, 8, 631, 471);
    box(9, 440, 12, 627, 70);
    script += "DL_SET_PICKID id=2\n";
    box(1, 40, 200, 300, 440);
    for (const auto& hole : {std::pair{60, 380}, {250, 380}, {60, 230}, {250, 230}}) {
        box(6, hole.first, hole.second, hole.first + 30, hole.second + 30);
    }
    box(5, 150, 220, 190, 420);
    box(4, 120, 300, 220, 340);
    script += "DL_SET_PICKID id=3\n";
    box(3, 340, 300, 420, 440);
    box(10, 430, 300, 510, 440);
    box(7, 520, 300, 600, 440);
    script += "DL_SET_PICKID id=4\n";
    for (int i = 0; i < 16; ++i) {
        static constexpr int kEnds[][2] = {{90, 0},  {90, 40},   {90, 90},   {40, 90},
                                           {0, 90},  {-40, 90},  {-90, 90},  {-90, 40},
                                           {-90, 0}, {-90, -40}, {-90, -90}, {-40, -90},
                                           {0, -90}, {40, -90},  {90, -90},  {90, -40}};
        polyline(3 + i % 8, {180, 110, 180 + kEnds[i][0], 110 + kEnds[i][1]});
    }
    script += R"(DL_STOP
DL_SET_PICKID id=-1
DL_CREATE_WINVWP
DL_WINVWP_ACTIVE view=1
DL_SET_WINVWP wx0=0 wy0=0 wx1=639 wy1=479 vx0=362 vy0=102 vx1=558 vy1=248
BAR 362 102 558 248 0
DL_SELECT list=0
DL_WINVWP_REPLAY view=1
DL_WINVWP_ACTIVE view=0
CPYMEM2SCR
)";
    return script;
}

}  // namespace

// The demo scene: a small 2-D CAD sheet. Host y grows upwards from the
// bottom of the 960 x 480 window: the 2-D sheet on the left, the 3-D panel on
// the right.
std::string DemoScript(std::string_view pngPath) {
    std::string script = R"(# kdx demo: a 2-D CAD sheet drawn through the host path
@window 960 480
GINIT 0 0 0 0 0
QPGRES 0
# a drafting palette on a dark background
SPALRGB 0 14 20 36
SPALRGB 1 235 240 245
SPALRGB 2 70 84 110
SPALRGB 3 240 80 60
SPALRGB 4 70 200 110
SPALRGB 5 80 140 255
SPALRGB 6 250 200 60
SPALRGB 7 200 90 220
SPALRGB 8 60 220 230
SPALRGB 9 140 150 170
SPALRGB 10 255 140 40
SPALRGB 11 30 44 70
QPALCAP
REALIZEPAL
# a pick identifier ends the start-up logo, which would cover the sheet
DL_SET_PICKID id=-1
)";
    // A grid of dots every 20 pixels.
    for (int y = 20; y < 480; y += 20) {
        for (int x = 20; x < 960; x += 20) {
            script += "DOT " + std::to_string(x) + " " + std::to_string(y) + " 2\n";
        }
    }
    script += R"(# the sheet's border and title block
BOX 4 4 635 475 9
BOX 8 8 631 471 9
BOX 644 4 955 475 9
BOX 648 8 951 471 9
BAR 440 12 627 70 11
BOX 440 12 627 70 9
HLN 440 627 41 9
# a plate with holes, a rib and a shaded part
BOX 40 200 300 440 1
BOX 60 380 90 410 6
BOX 250 380 280 410 6
BOX 60 230 90 260 6
BOX 250 230 280 260 6
BAR 150 220 190 420 5
BAR 120 300 220 340 4
BOX 120 300 220 340 1
BAR 340 300 420 440 3
BAR 430 300 510 440 10
BAR 520 300 600 440 7
# a star of lines in every direction
)";
    constexpr int kCx = 180;
    constexpr int kCy = 110;
    const int ends[][2] = {{90, 0},   {90, 40},  {90, 90},  {40, 90},   {0, 90},    {-40, 90},
                           {-90, 90}, {-90, 40}, {-90, 0},  {-90, -40}, {-90, -90}, {-40, -90},
                           {0, -90},  {40, -90}, {90, -90}, {90, -40}};
    int colour = 3;
    for (const auto& end : ends) {
        script += "LN " + std::to_string(kCx) + " " + std::to_string(kCy) + " " +
                  std::to_string(kCx + end[0]) + " " + std::to_string(kCy + end[1]) + " " +
                  std::to_string(colour) + "\n";
        colour = colour == 10 ? 3 : colour + 1;
    }
    script += R"(# exclusive-or rubber lines across the bars: the colour changes where they cross
SDRWMODE 1
LN 330 290 610 450 8
LN 330 450 610 290 6
HLN 330 610 370 1
QDRWMODE
SDRWMODE 0
# a bit block written and read back
PUTBITS 320 72 351 41 )";
    // 32 x 32 pixels, bottom row first as the host keeps them: a checker of two
    // colours with a diagonal.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int value = x == y ? 1 : ((x / 8 + y / 8) % 2 == 0 ? 8 : 7);
            static constexpr char kHex[] = "0123456789abcdef";
            script += kHex[value >> 4];
            script += kHex[value & 0xF];
        }
    }
    script += R"(
GETBITS 320 72 351 41
BOX 318 39 353 74 9
TXT 452 48 "kdx 2-D demo" 1 0 0 1
CPYMEM2SCR
QDRWMODE
)";
    script += DemoText();
    script += Level3DemoSection();
    script += DisplayListSection();
    script += R"(# a box cursor on top: on the window only, never in the drawing
BOXCUR 360 100 560 250 6
QDRWMODE
)";
    script += "@png " + std::string(pngPath) + "\nDL_CLOSE\nGCLOSE\n";
    return script;
}

}  // namespace kdx::tool

#include "runner.h"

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

// The demo scene: a small 2-D CAD sheet. Host y grows upwards from the
// bottom of the 640 x 480 window.
std::string DemoScript(std::string_view pngPath) {
    std::string script = R"(# kdx demo: a 2-D CAD sheet drawn through the host path
@window 640 480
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
        for (int x = 20; x < 640; x += 20) {
            script += "DOT " + std::to_string(x) + " " + std::to_string(y) + " 2\n";
        }
    }
    script += R"(# the sheet's border and title block
BOX 4 4 635 475 9
BOX 8 8 631 471 9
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
# a box cursor on top: on the window only, never in the drawing
BOXCUR 360 100 560 250 6
QDRWMODE
)";
    script += "@png " + std::string(pngPath) + "\nGCLOSE\n";
    return script;
}

}  // namespace kdx::tool

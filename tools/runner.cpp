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

std::optional<RunError> RunScript(const ParsedScript& script, Session& session) {
    if (script.error) {
        return RunError{script.error->line, script.error->message};
    }
    for (const Statement& st : script.statements) {
        const std::string error =
            st.entry != nullptr ? RunEntry(st, session) : RunDirective(st, session);
        if (!error.empty()) {
            return RunError{st.line, error};
        }
    }
    return std::nullopt;
}

std::string DemoScript(std::string_view pngPath) {
    std::string script = R"(# kdx demo: what the host path draws so far
@window 640 480
GINIT 0 0 0 0 0
QPGRES 0
QPALCAP
# a small palette: black, white, and a ramp of blues and oranges
SPALRGB 0 0 0 0
SPALRGB 1 255 255 255
SPALRGB 2 255 64 32
SPALRGB 3 32 160 64
SPALRGB 4 40 80 220
SPALRGB 5 250 200 40
SPALRGB 6 120 40 160
SPALRGB 7 0 200 200
REALIZEPAL
# a frame, filled bars, lines and dots
BOX 10 10 629 469 1
BAR 30 30 200 140 2
BAR 220 30 390 140 3
BAR 410 30 610 140 4
LN 30 160 610 460 5
LN 30 460 610 160 6
HLN 30 610 300 7
DOT 320 310 1
DOT 322 310 1
DOT 324 310 1
BOX 250 250 390 370 5
TXT 40 440 "kdx" 1 0 0 1
CPYMEM2SCR
QDRWMODE
)";
    script += "@png " + std::string(pngPath) + "\nGCLOSE\n";
    return script;
}

}  // namespace kdx::tool

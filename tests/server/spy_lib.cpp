// A stand-in for KDX_LIB: the entries the server's core calls, each logging its
// arguments, with a small model of the main changed area (nothing, a
// rectangle, everything) and answers the test can set. The font entries can
// left out (built with SPY_WITHOUT_FONTS) to show that the server skips the
// empty slots.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kdx/binding.h"
#include "kdx/export.h"
#include "kdx/kdx_lib.h"
#include "spy_log.h"

// Records calls and answers them from one shared state, so a test can script what the server meets
// and read back what it did. The exported library entries append a line to the log and then answer
// from that state; the window pointer they are given never selects anything. Marks of the changed
// area run through Merge, and LIB_InvalidAreaGet reports the outcome. The test controls at the end
// read the log, clear it, restore the defaults or change one answer.
struct LibWindow {
    int32_t window;
};

namespace {

using Rect = kdx::FlushRect;

// The stored rectangle has meaning only in kRect; the other two states leave old coordinates
// behind unread.
enum class Changed { kNothing, kRect, kEverything };

// The initial values double as the defaults that SpyLib_Reset restores.
struct SpyState {
    spy::CallLog log;
    // The one window record handed out by each successful registration, so a second registration
    // overwrites the number of the first.
    LibWindow window{0};
    bool refuseRegister = false;
    int32_t modeWidth = 640;
    int32_t modeHeight = 480;
    int32_t modeBitsPerPixel = 8;
    int32_t modePitch = 640;
    int32_t loadFontResult = -1000;  // -1000: the number asked for
    int32_t fontCharWidth = 9;
    int32_t fontHeight = 15;
    int32_t fontInfoResult = 1;
    Changed changed = Changed::kNothing;
    // Both corners are inclusive: a single mark at (5,5) is held as {5,5,5,5}.
    Rect area{};
};

SpyState& Spy() {
    static SpyState state;
    return state;
}

constexpr int32_t kMain = -1;
constexpr int32_t kEverything = -2;

void Merge(int32_t x, int32_t y) {
    SpyState& s = Spy();
    if (s.changed == Changed::kEverything) {
        return;
    }
    // The first point seeds both corners. Merging it into a zeroed rectangle would pin the upper
    // left corner at 0,0. After (10,20), a mark at (30,5) gives {10,5,30,20}.
    if (s.changed == Changed::kNothing) {
        s.area = {x, y, x, y};
        s.changed = Changed::kRect;
        return;
    }
    s.area = {std::min(s.area.x0, x), std::min(s.area.y0, y), std::max(s.area.x1, x),
              std::max(s.area.y1, y)};
}

}  // namespace

// Leaves no line in the log, so a version query does not disturb tests that compare the whole log.
KDX_EXPORT int32_t LIB_GetVersionInfo(kdx::VersionInfo* info) {
    info->version = kdx::kModuleVersion;
    info->reserved = -1;
    info->size = kdx::kVersionInfoSize;
    return 0;
}

KDX_EXPORT LibWindow* LIB_RegisterWindow(uint32_t window, uint32_t flags) {
    // Logged before the refusal is checked, so a refused registration shows up too.
    Spy().log.Add("LIB_RegisterWindow(%u,0x%x)", window, flags);
    if (Spy().refuseRegister) {
        return nullptr;
    }
    Spy().window.window = static_cast<int32_t>(window);
    return &Spy().window;
}

// Changes nothing but the log: the changed area and the window number outlive it until a reset.
KDX_EXPORT int32_t LIB_UnregisterWindow(LibWindow*) {
    Spy().log.Add("LIB_UnregisterWindow");
    return 0;
}

KDX_EXPORT int32_t LIB_GetModeinfo(LibWindow*, kdx::ModeInfo* info) {
    Spy().log.Add("LIB_GetModeinfo");
    const SpyState& s = Spy();
    info->pitch = s.modePitch;
    info->height = s.modeHeight;
    info->width = s.modeWidth;
    info->bitsPerPixel = s.modeBitsPerPixel;
    return 0;
}

KDX_EXPORT int32_t LIB_ShowDrawing(LibWindow*, Rect* rect) {
    // A null rectangle has its own log line, which tells a full show from one with coordinates.
    if (rect == nullptr) {
        Spy().log.Add("LIB_ShowDrawing(all)");
    } else {
        Spy().log.Add("LIB_ShowDrawing(%d,%d,%d,%d)", rect->x0, rect->y0, rect->x1, rect->y1);
    }
    return 0;
}

KDX_EXPORT void LIB_ClearFrameBuffer(LibWindow*, int32_t value) {
    Spy().log.Add("LIB_ClearFrameBuffer(%d)", value);
}

KDX_EXPORT LibWindow* LIB_SetPpop(LibWindow* w, int32_t ppop) {
    Spy().log.Add("LIB_SetPpop(%d)", ppop);
    return w;
}

KDX_EXPORT void LIB_SetColorsExt(LibWindow*, int32_t foreground, int32_t background) {
    Spy().log.Add("LIB_SetColorsExt(%d,%d)", foreground, background);
}

KDX_EXPORT void LIB_ClearSystemPalet(LibWindow*, int32_t mode) {
    Spy().log.Add("LIB_ClearSystemPalet(%d)", mode);
}

KDX_EXPORT int32_t LIB_SetPaletExt(LibWindow*, win32::HPALETTE palette,
                                   const win32::LOGPALETTE* record, int32_t, int32_t refresh) {
    // Reads the record as 16-bit words: word 1, at byte 2, is the entry count of a LOGPALETTE. The
    // record is read even when no palette is given, so it must not be null.
    const auto* logical = reinterpret_cast<const uint16_t*>(record);
    Spy().log.Add("LIB_SetPaletExt(%s,%u,%d)", palette != 0 ? "palette" : "none", logical[1],
                  refresh);
    return 0;
}

#ifndef SPY_WITHOUT_FONTS
namespace {
void WriteI16(uint8_t* record, size_t offset, int16_t value) {
    std::memcpy(record + offset, &value, sizeof(value));
}
}  // namespace

KDX_EXPORT int32_t LIB_SetFontFile(LibWindow*, const char* name) {
    // Passing a null pointer to %s is undefined, hence the substitute word.
    Spy().log.Add("LIB_SetFontFile(%s)", name == nullptr ? "null" : name);
    return 0;
}

KDX_EXPORT int32_t LIB_LoadinstFont(LibWindow*, int32_t number) {
    Spy().log.Add("LIB_LoadinstFont(%d)", number);
    // With the default of -1000 a request for font 3 answers 3; after setting "loadFont" to 0, the
    // same request answers 0.
    return Spy().loadFontResult == -1000 ? number : Spy().loadFontResult;
}

KDX_EXPORT int32_t LIB_GetFontInfo(LibWindow*, int32_t number, void* record) {
    auto* info = static_cast<uint8_t*>(record);
    Spy().log.Add("LIB_GetFontInfo(%d)", number);
    // With a result other than 1 the caller's record is left untouched.
    if (Spy().fontInfoResult != 1) {
        return Spy().fontInfoResult;
    }
    // The caller must supply at least 58 bytes; all but the two fields written next end up zero.
    std::memset(info, 0, 58);
    WriteI16(info, 42, static_cast<int16_t>(Spy().fontCharWidth));
    WriteI16(info, 44, static_cast<int16_t>(Spy().fontHeight));
    return 1;
}
#endif

KDX_EXPORT int32_t LIB_InvalidArea(LibWindow*, int32_t id, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2) {
    Spy().log.Add("LIB_InvalidArea(%d,%d,%d,%d,%d)", id, x1, y1, x2, y2);
    if (id == kEverything) {
        Spy().changed = Changed::kEverything;
    } else if (id == kMain) {
        // Merging each corner separately accepts them in either order: (30,40) and (10,20) still
        // give {10,20,30,40}. Other ids are logged without touching the model.
        Merge(x1, y1);
        Merge(x2, y2);
    }
    return 2;
}

KDX_EXPORT int32_t LIB_InvalidAreaP(LibWindow* w, int32_t id, int32_t x, int32_t y) {
    Spy().log.Add("LIB_InvalidAreaP(%d,%d,%d)", id, x, y);
    if (id == kEverything) {
        Spy().changed = Changed::kEverything;
    } else if (id == kMain) {
        Merge(x, y);
    }
    (void)w;
    return 2;
}

KDX_EXPORT void LIB_InvalidAreaReset(LibWindow*, int32_t id) {
    Spy().log.Add("LIB_InvalidAreaReset(%d)", id);
    // Either negative id clears the whole model, even when everything was marked.
    if (id < 0) {
        Spy().changed = Changed::kNothing;
    }
}

// Answers -1 for nothing, 0 for everything, otherwise the address of the live rectangle, whose
// contents change with later marks. The id is logged but does not affect the answer.
KDX_EXPORT intptr_t LIB_InvalidAreaGet(LibWindow*, int32_t id) {
    Spy().log.Add("LIB_InvalidAreaGet(%d)", id);
    switch (Spy().changed) {
        case Changed::kNothing:
            return -1;
        case Changed::kEverything:
            return 0;
        case Changed::kRect:
            return reinterpret_cast<intptr_t>(&Spy().area);
    }
    return -1;
}

// ---- Test controls ---------------------------------------------------------------------
KDX_EXPORT const char* SpyLib_Log() {
    // The pointer holds only until the log next changes, so a caller that needs the text longer
    // must copy it.
    return Spy().log.Text();
}
KDX_EXPORT void SpyLib_Clear() {
    // Drops the lines only; set answers and the changed area stay.
    Spy().log.Clear();
}
KDX_EXPORT void SpyLib_Reset() {
    // Assigns over the same object, so pointers to its window record stay valid, though the window
    // number returns to 0.
    Spy() = SpyState{};
}

// Sets one answer of the stand-in by name.
KDX_EXPORT void SpyLib_Set(const char* name, int32_t value) {
    SpyState& s = Spy();
    // The view makes == compare characters rather than addresses. A name that matches no branch is
    // ignored.
    const std::string_view key(name);
    if (key == "refuseRegister") {
        s.refuseRegister = value != 0;
    } else if (key == "modeWidth") {
        s.modeWidth = value;
    } else if (key == "modeHeight") {
        s.modeHeight = value;
    } else if (key == "loadFont") {
        s.loadFontResult = value;
    } else if (key == "fontInfo") {
        s.fontInfoResult = value;
    } else if (key == "fontCharWidth") {
        s.fontCharWidth = value;
    } else if (key == "fontHeight") {
        s.fontHeight = value;
    } else if (key == "markMain") {
        // Goes through the exported entry, so it also logs a line. Marks add up: 5 and then 9
        // leave {5,5,9,9}.
        LIB_InvalidAreaP(&s.window, kMain, value, value);
    }
}

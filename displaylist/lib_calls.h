// The drawing-library entries the module calls, each on a bound slot; a slot
// that binding left empty (an older library) is skipped.
#pragma once

#include <cstdint>

#include "dl_state.h"
#include "kdx/kdx_lib.h"

namespace kdl::lib {

using DrawPolyline = void (*)(LibWindow* w, int32_t segments, const int32_t* points);
using StyledPolyline = void (*)(LibWindow* w, int32_t segments, const int32_t* points,
                                uint32_t style, int32_t restart);

// The slot stores a bare address, so Proc has to match the entry's real signature; the compiler
// cannot check it.
template <typename Proc>
Proc Entry(size_t index) {
    return reinterpret_cast<Proc>(State().bound.lib[index]);
}

// The name is resolved during compilation, so a drawing call costs only an array read and a null
// test.
consteval size_t Index(std::string_view name) {
    return kdx::EntryIndex(kLibEntryNames, name);
}

template <typename Proc, typename... Args>
void Call(size_t index, LibWindow* window, Args... args) {
    if (const auto proc = Entry<Proc>(index); proc != nullptr) {
        proc(window, args...);
    }
}

// Size comes before position, while DrawLine and InvalidArea take two corners. All are int32_t, so
// swapped arguments still compile.
inline void SetClipRect(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    Call<kdx::lib::SetClipRect>(Index("LIB_SetClipRect"), w, width, height, x, y);
}
inline void SetFcolor(LibWindow* w, int32_t colour) {
    Call<kdx::lib::SetFcolorExt>(Index("LIB_SetFcolorExt"), w, colour);
}
inline void SetBcolor(LibWindow* w, int32_t colour) {
    Call<kdx::lib::SetBcolorExt>(Index("LIB_SetBcolorExt"), w, colour);
}
inline void SetPpop(LibWindow* w, int32_t ppop) {
    Call<kdx::lib::SetPpop>(Index("LIB_SetPpop"), w, ppop);
}
inline void TranspOff(LibWindow* w) {
    Call<kdx::lib::TranspOff>(Index("LIB_TranspOff"), w);
}
inline void DrawLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Call<kdx::lib::DrawLine>(Index("LIB_DrawLine"), w, x1, y1, x2, y2);
}
inline void StyledLine(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t style) {
    Call<kdx::lib::StyledLine>(Index("LIB_StyledLine"), w, x1, y1, x2, y2, style, 1);
}
// Takes the number of lines, not of points: Run passes count - 1, so 5 points (10 integers) go out
// as 4 segments.
inline void Polyline(LibWindow* w, int32_t segments, const int32_t* points) {
    Call<DrawPolyline>(Index("LIB_DrawPolyline"), w, segments, points);
}
inline void StyledPolylineCall(LibWindow* w, int32_t segments, const int32_t* points,
                               uint32_t style) {
    // The final 1 is the restart argument, so each run of a chain is sent with it set.
    Call<StyledPolyline>(Index("LIB_StyledPolyline"), w, segments, points, style, 1);
}
inline void FillRect(LibWindow* w, int32_t width, int32_t height, int32_t x, int32_t y) {
    Call<kdx::lib::FillRect>(Index("LIB_FillRect"), w, width, height, x, y);
}
// DrawInView orders the corners and cuts them to the clip before calling, and leaves the call out
// when nothing remains.
inline void InvalidArea(LibWindow* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Call<kdx::lib::InvalidArea>(Index("LIB_InvalidArea"), w, kdx::kInvalidMain, x1, y1, x2, y2);
}
inline int32_t GetModeinfo(LibWindow* w, kdx::ModeInfo* info) {
    // Call discards results, so the slot is tested here. Without the entry the result is 0 and
    // info stays unwritten.
    const auto proc = Entry<kdx::lib::GetModeinfo>(Index("LIB_GetModeinfo"));
    return proc != nullptr ? proc(w, info) : 0;
}

}  // namespace kdl::lib

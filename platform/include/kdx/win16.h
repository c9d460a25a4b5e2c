// The 16-bit side's services: the generic thunk of the 16-bit kernel, the WOW
// address services, and the selectors that give 16-bit code its 16:16
// addresses. The host adapter registers its data segment as a selector; a
// 16:16 address (selector << 16 | offset) is translated back to a flat
// pointer only while offset + byte count stays within the selector's limit.
#pragma once

#include "kdx/win32_types.h"

namespace win32 {

// ---- Selectors ---------------------------------------------------------------------
// A selector for `limit + 1` bytes at `base` (limit = last valid offset, at
// most 0xFFFF); 0 when none is free. Selectors are odd-free multiples of 8 with
// the low bits 0x7 set, as the 16-bit platform hands them out.
KDX_PLATFORM_API WORD AllocSelectorFor(void* base, DWORD limit);
KDX_PLATFORM_API void FreeSelectorFor(WORD selector);
// The 16:16 address of `flat`, which must lie within a selector's range; 0 otherwise.
KDX_PLATFORM_API DWORD FlatToSegmented(const void* flat);

// ---- WOW address services (32-bit side) ------------------------------------------------
// A flat pointer to `bytes` bytes at the 16:16 address `vp`, or null when the
// selector is unknown or offset + bytes runs past its limit.
KDX_PLATFORM_API void* WOWGetVDMPointer(DWORD vp, DWORD bytes, BOOL protectedMode);
KDX_PLATFORM_API void* WOWGetVDMPointerFix(DWORD vp, DWORD bytes, BOOL protectedMode);
KDX_PLATFORM_API void WOWGetVDMPointerUnfix(DWORD vp);
// Bytes from `flat` to the end of the range that a live translation handed
// out: a translation hands out its address up to the end of the segment, and
// stays live until the next one of the same address, its unfix, or the
// selector's release. 0 when `flat` lies in no live translated range.
KDX_PLATFORM_API size_t WOWTranslatedExtent(const void* flat);

// ---- Generic thunk (16-bit side) -------------------------------------------------------------
// 32-bit module handles and procedure addresses cross to the 16-bit side as
// 32-bit tokens (0 = none). A module loaded twice keeps one token until its
// last FreeLibrary32W, which also ends the tokens of its procedures.
KDX_PLATFORM_API DWORD LoadLibraryEx32W(const char* fileName, DWORD file, DWORD flags);
KDX_PLATFORM_API DWORD GetProcAddress32W(DWORD module, const char* name);
KDX_PLATFORM_API BOOL FreeLibrary32W(DWORD module);
// Calls the 32-bit procedure `proc` with `paramCount` (at most 8) 32-bit
// parameters, given in the order the procedure receives them. `addressConvert`
// must be 0: a flat pointer does not fit a 32-bit parameter here, so the
// 32-bit side translates 16:16 addresses itself; a non-zero mask is refused (0).
KDX_PLATFORM_API DWORD CallProc32W(const DWORD* params, DWORD proc, DWORD addressConvert,
                                   DWORD paramCount);

}  // namespace win32

// The entries the server binds from each module row, in binding order, and the
// types of those it calls. A slot that binding left null (an older module, or
// one still growing) is never called: every call goes through Entry<>(), which
// hands back null for such a slot, and the caller skips the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kdx/entry_lists.h"
#include "kdx/kdx_lib.h"
#include "kdx/win32_types.h"

namespace kdx::server {

using kdx::kDlEntryNames;
using kdx::kHwEntryNames;
using kdx::kLibEntryNames;
using kdx::kZfEntryNames;

using kdx::EntryIndex;

consteval size_t HwIndex(std::string_view name) {
    return EntryIndex(kHwEntryNames, name);
}
consteval size_t LibIndex(std::string_view name) {
    return EntryIndex(kLibEntryNames, name);
}
consteval size_t DlIndex(std::string_view name) {
    return EntryIndex(kDlEntryNames, name);
}
consteval size_t ZfIndex(std::string_view name) {
    return EntryIndex(kZfEntryNames, name);
}

// The flush rectangle and the mode words are those of the library's interface:
// its entries are called through exactly the types it defines them with.
using kdx::FlushRect;
using kdx::ModeInfo;

// The 58-byte font information record of LIB_GetFontInfo (fields read by offset).
constexpr size_t kFontInfoSize = 58;
constexpr size_t kFontInfoCellWidth = 36;  // int16
constexpr size_t kFontInfoCharWidth = 42;  // int16; 0 for a proportional font
constexpr size_t kFontInfoHeight = 44;     // int16

// Changed-area identifiers and the answers of LIB_InvalidAreaGet.
constexpr int32_t kAreaMain = -1;
constexpr int32_t kAreaEverything = -2;
constexpr intptr_t kAreaGetNothing = -1;
constexpr intptr_t kAreaGetEverything = 0;

// Selector of HW_GetHandle: the device context of the newest surface of a window.
constexpr int32_t kHwWindowDeviceContext = 1001;

// Types of the entries the server calls.
namespace hw {
using GetHandle = intptr_t (*)(intptr_t surfaceOrWindow, int32_t selector);
}  // namespace hw

namespace lib {
// The library's own entry types: each entry is called through exactly the type
// it is defined with.
using namespace kdx::lib;
}  // namespace lib

}  // namespace kdx::server

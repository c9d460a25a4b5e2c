// The display-list module through the platform loader: it binds its
// libraries itself and exports its entries by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kdx/host.h"
#include "kdx/kdx_dl.h"
#include "kdx/kdx_lib.h"
#include "kdx/win32_gdi.h"

namespace {

using namespace kdx::dl;

// Loads the display-list module and the drawing library through the host loader and calls both by
// exported name, with Entry casting each address to the procedure type the caller gives; a type
// that does not match the export goes unnoticed until the call. The first test records one line,
// draws it, clears the frame and replays the line from the store. The second unloads the module
// with its store still open. Both register a host window first and release it after the store is
// gone.
template <typename Proc>
Proc Entry(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

// A grey palette: on a true-colour screen the window's colour map is then the
// identity, and logical indexes reach the frame buffer unchanged.
win32::HPALETTE GivePalette(void* lib, LibWindow* w) {
    // Same layout as LOGPALETTE, whose own declaration has room for a single entry, extended to
    // the 256 entries that count announces.
    struct {
        win32::WORD version = 0x300;
        win32::WORD count = 256;
        win32::PALETTEENTRY entries[256]{};
    } logical;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<win32::BYTE>(i);
        logical.entries[i] = win32::PALETTEENTRY{v, v, v, 0};
    }
    const auto* lp = reinterpret_cast<const win32::LOGPALETTE*>(&logical);
    const win32::HPALETTE palette = win32::CreatePalette(lp);
    Entry<kdx::lib::SetPaletExt>(lib, "LIB_SetPaletExt")(w, palette, lp, 0, 0);
    return palette;
}

TEST(DlModuleTest, OpenRecordReplayAndClose) {
    void* dl = kdx_host_load_module("kdx_dl.dll");
    ASSERT_NE(dl, nullptr);
    void* lib = kdx_host_load_module("kdx_lib.dll");
    ASSERT_NE(lib, nullptr);
    const uint16_t window = kdx_host_create_window(64, 48, 0);
    LibWindow* w = Entry<kdx::lib::RegisterWindow>(lib, "LIB_RegisterWindow")(window, 0);
    ASSERT_NE(w, nullptr);
    const win32::HPALETTE palette = GivePalette(lib, w);
    uint8_t params[kParamsSize] = {};
    ASSERT_EQ(Entry<ModulOpen>(dl, "KDL_modul_open")(w, params), 0);
    Entry<SetLinestyle>(dl, "KDL_set_linestyle")(0, 0xFFFFFFFFu);
    const int v = Entry<ViewCreate>(dl, "KDL_view_create")(w);
    // The entry below names view 0 outright, so the view must get that number.
    ASSERT_EQ(v, 0);
    const ViewRect rect{0, 0, 63, 47, 0, 0, 63, 47};
    Entry<ViewSet>(dl, "KDL_view_set")(v, &rect);
    const int list = Entry<CreateList>(dl, "KDL_create_list")();
    LineEntry* at = Entry<InsertTag>(dl, "KDL_insert_tag")(list, 3);
    // The entry gives its end point first: the line runs from (10, 10) to (40, 10). World y points
    // up in a view 48 rows high, so it lands on frame row 47 - 10 = 37.
    ASSERT_NE(at, nullptr);
    *at = LineEntry{40, 10, 10, 10, static_cast<uint8_t>(list), 0, 0, 2, 1, 0};
    Entry<InsertLine>(dl, "KDL_insert_line")(list);
    Entry<Sync>(dl, "KDL_sync")();
    const auto pixel = Entry<kdx::lib::GetPixel>(lib, "LIB_GetPixel");
    EXPECT_EQ(pixel(w, 25, 37), 2u);
    // An empty frame makes the second pixel check depend on the replay alone.
    Entry<kdx::lib::ClearFrameBuffer>(lib, "LIB_ClearFrameBuffer")(w, 0);
    ASSERT_GT(Entry<RedrawSetup>(dl, "KDL_redraw_setup")(-1, 0xFFFF, list, v), 0);
    EXPECT_EQ(Entry<Redraw>(dl, "KDL_redraw")(), 1);
    EXPECT_EQ(pixel(w, 25, 37), 2u);
    Entry<ModulClose>(dl, "KDL_modul_close")();
    Entry<kdx::lib::UnregisterWindow>(lib, "LIB_UnregisterWindow")(w);
    win32::DeleteObject(palette);
    kdx_host_destroy_window(window);
    kdx_host_free_module(lib);
    kdx_host_free_module(dl);
}

// A store the user never closed is freed when the module goes.
TEST(DlModuleTest, UnloadWithoutCloseLeavesNothing) {
    void* dl = kdx_host_load_module("kdx_dl.dll");
    void* lib = kdx_host_load_module("kdx_lib.dll");
    ASSERT_NE(dl, nullptr);
    const uint16_t window = kdx_host_create_window(64, 48, 0);
    LibWindow* w = Entry<kdx::lib::RegisterWindow>(lib, "LIB_RegisterWindow")(window, 0);
    uint8_t params[kParamsSize] = {};
    ASSERT_EQ(Entry<ModulOpen>(dl, "KDL_modul_open")(w, params), 0);
    Entry<CreateList>(dl, "KDL_create_list")();
    // The store is still open and the window still registered here, so unloading has to release
    // the store itself.
    kdx_host_free_module(dl);
    Entry<kdx::lib::UnregisterWindow>(lib, "LIB_UnregisterWindow")(w);
    kdx_host_destroy_window(window);
    kdx_host_free_module(lib);
}

}  // namespace

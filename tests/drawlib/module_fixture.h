// The drawing library loaded through the platform loader, its entries taken
// by name, and the settings files of the private system folder.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/win32.h"

namespace kdx::drawlib::test {

// Locates the settings folder through KDX_SYSTEM_DIR, writes or removes settings files there, and
// loads the drawing library so that tests can call its entries through typed pointers.
// SystemFolderEnvironment points the variable at a folder for this process, and SystemDir reads it
// afresh on each call, so the writing helpers follow that change. LibModule owns the loaded
// module; LibEntries copies entry pointers out of it and must not be used once that LibModule is
// gone. With the variable unset the path is empty, and file names then resolve against the current
// directory. MakePalette supplies predictable colours to compare results with.
inline std::filesystem::path SystemDir() {
    const char* dir = std::getenv("KDX_SYSTEM_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

// Writes a settings file of the system folder (empty text removes it).
inline void WriteSystemFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = SystemDir() / name;
    std::error_code ignored;
    if (text.empty()) {
        std::filesystem::remove(path, ignored);
        return;
    }
    std::filesystem::create_directories(SystemDir(), ignored);
    // Opening the stream truncates the file, and the temporary is destroyed at the end of the
    // statement, so the text is closed on disk before a caller goes on to load the module.
    std::ofstream(path) << text;
}

inline void ClearSystemFiles() {
    for (const char* name : {"SYSTEM.INI", "KDX.INI", "REGISTRY.INI"}) {
        WriteSystemFile(name, "");
    }
}

// A system folder of this process's own, so that test processes run in
// parallel (CTest -j) never see each other's settings files.
class SystemFolderEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* given = std::getenv("KDX_SYSTEM_DIR");
        const std::filesystem::path base =
            given != nullptr ? std::filesystem::path(given)
                             : std::filesystem::temp_directory_path() / "kdx_drawlib";
        // Process 4321 gets the subfolder p4321. The variable is then overwritten with it, even
        // when a folder was given, so that SystemDir answers this path from here on.
        const auto dir = base / ("p" + std::to_string(::getpid()));
        ::setenv("KDX_SYSTEM_DIR", dir.c_str(), 1);
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        // SystemDir now answers the per-process subfolder, so the base folder and the folders of
        // parallel processes stay.
        std::filesystem::remove_all(SystemDir(), ignored);
    }
};

class LibModule {
  public:
    explicit LibModule(const char* file = "kdx_lib.dll") : module_(kdx_host_load_module(file)) {}
    ~LibModule() {
        if (module_ != nullptr) {
            kdx_host_free_module(module_);
        }
    }
    // A copy would hold the same handle, and both destructors would free it.
    LibModule(const LibModule&) = delete;
    LibModule& operator=(const LibModule&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    void* Handle() const { return module_; }

    template <typename F>
    F Get(const char* name) const {
        // The cast checks nothing: F must match the signature of the entry called name.
        return reinterpret_cast<F>(kdx_host_get_proc(module_, name));
    }

  private:
    void* module_;
};

}  // namespace kdx::drawlib::test

namespace kdx::drawlib::test {

// The entries the module tests call.
struct LibEntries {
    lib::GetVersionInfo GetVersionInfo;
    lib::RegisterWindow RegisterWindow;
    lib::UnregisterWindow UnregisterWindow;
    lib::WindowChange WindowChange;
    lib::ShowDrawing ShowDrawing;
    lib::GetModeinfo GetModeinfo;
    lib::SetClipRect SetClipRect;
    lib::ClearFrameBuffer ClearFrameBuffer;
    lib::SetPpop SetPpop;
    lib::SetColors SetColors;
    lib::SetFcolorExt SetFcolorExt;
    lib::SetColorsExt SetColorsExt;
    lib::DrawLine DrawLine;
    lib::DrawPoint DrawPoint;
    lib::GetPixel GetPixel;
    lib::SetPaletExt SetPaletExt;
    lib::ClearSystemPalet ClearSystemPalet;
    lib::PalTransTable PalTransTable;
    lib::SetPaletEntry SetPaletEntry;
    lib::GetPaletEntry GetPaletEntry;
    lib::InvalidArea InvalidArea;
    lib::InvalidAreaReset InvalidAreaReset;
    lib::InvalidAreaGet InvalidAreaGet;
    lib::Host2GspXY Host2GspXY;
    lib::Gsp2HostXY Gsp2HostXY;

    // Each pointer is looked up under its member's name with LIB_ in front, so a new entry needs
    // both a member and an initialiser here. No reference to m is kept, so holding the entries
    // does not keep the module loaded.
    explicit LibEntries(const LibModule& m)
        : GetVersionInfo(m.Get<lib::GetVersionInfo>("LIB_GetVersionInfo")),
          RegisterWindow(m.Get<lib::RegisterWindow>("LIB_RegisterWindow")),
          UnregisterWindow(m.Get<lib::UnregisterWindow>("LIB_UnregisterWindow")),
          WindowChange(m.Get<lib::WindowChange>("LIB_WindowChange")),
          ShowDrawing(m.Get<lib::ShowDrawing>("LIB_ShowDrawing")),
          GetModeinfo(m.Get<lib::GetModeinfo>("LIB_GetModeinfo")),
          SetClipRect(m.Get<lib::SetClipRect>("LIB_SetClipRect")),
          ClearFrameBuffer(m.Get<lib::ClearFrameBuffer>("LIB_ClearFrameBuffer")),
          SetPpop(m.Get<lib::SetPpop>("LIB_SetPpop")),
          SetColors(m.Get<lib::SetColors>("LIB_SetColors")),
          SetFcolorExt(m.Get<lib::SetFcolorExt>("LIB_SetFcolorExt")),
          SetColorsExt(m.Get<lib::SetColorsExt>("LIB_SetColorsExt")),
          DrawLine(m.Get<lib::DrawLine>("LIB_DrawLine")),
          DrawPoint(m.Get<lib::DrawPoint>("LIB_DrawPoint")),
          GetPixel(m.Get<lib::GetPixel>("LIB_GetPixel")),
          SetPaletExt(m.Get<lib::SetPaletExt>("LIB_SetPaletExt")),
          ClearSystemPalet(m.Get<lib::ClearSystemPalet>("LIB_ClearSystemPalet")),
          PalTransTable(m.Get<lib::PalTransTable>("LIB_PalTransTable")),
          SetPaletEntry(m.Get<lib::SetPaletEntry>("LIB_SetPaletEntry")),
          GetPaletEntry(m.Get<lib::GetPaletEntry>("LIB_GetPaletEntry")),
          InvalidArea(m.Get<lib::InvalidArea>("LIB_InvalidArea")),
          InvalidAreaReset(m.Get<lib::InvalidAreaReset>("LIB_InvalidAreaReset")),
          InvalidAreaGet(m.Get<lib::InvalidAreaGet>("LIB_InvalidAreaGet")),
          Host2GspXY(m.Get<lib::Host2GspXY>("LIB_Host2GspXY")),
          Gsp2HostXY(m.Get<lib::Gsp2HostXY>("LIB_Gsp2HostXY")) {}
};

// A logical palette of n colours, laid out as LOGPALETTE.
struct TestPalette {
    uint16_t version = 0x300;
    uint16_t count = 0;
    // The two 16-bit fields put this array at byte 4, where LOGPALETTE has its entries. All 256
    // slots exist whatever count says, so MakePalette takes an n of at most 256.
    std::array<win32::PALETTEENTRY, 256> entries{};

    const win32::LOGPALETTE* Logical() const {
        return reinterpret_cast<const win32::LOGPALETTE*>(this);
    }
};

inline TestPalette MakePalette(int n, int seed) {
    TestPalette p;
    p.count = static_cast<uint16_t>(n);
    for (int i = 0; i < n; ++i) {
        // Entry 5 with seed 0 is (22, 225, 155). The casts wrap modulo 256: entry 15 has blue 100
        // + 165 = 265, stored as 9. Another seed shifts all three channels, which lets a test tell
        // two palettes apart.
        p.entries[static_cast<size_t>(i)] = win32::PALETTEENTRY{
            static_cast<uint8_t>(7 + i * 3 + seed), static_cast<uint8_t>(250 - i * 5 - seed),
            static_cast<uint8_t>(100 + i * 11 + seed * 2), 0};
    }
    return p;
}

}  // namespace kdx::drawlib::test

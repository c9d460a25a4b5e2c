// The font loader over arbitrary file contents: the input is the font file
// of a registered window; every font number a file can name is loaded, with
// and without its glyphs, asked for its information and used to draw text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kdx/host.h"
#include "kdx/kdx_lib.h"

namespace {

// Puts each input through the drawing library's exported font calls, as a host program would reach
// them. The first call to Loaded() loads the module, looks up its entries and registers one
// window; later inputs share that state, so only the font file on disk changes between runs. Each
// run must write the file before naming it to the window, and name it before loading fonts. Stop()
// takes the set-up down at exit.
struct Library {
    void* module = nullptr;
    LibWindow* window = nullptr;
    std::string fontPath;
    kdx::lib::SetFontFile setFontFile = nullptr;
    kdx::lib::LoadinstFont loadFont = nullptr;
    kdx::lib::GetFontInfo fontInfo = nullptr;
    kdx::lib::TextOut textOut = nullptr;
    kdx::lib::UnregisterWindow unregisterWindow = nullptr;
};

// Declared ahead because Stop() and Loaded() refer to each other.
Library& Loaded();

void Stop() {
    Library& lib = Loaded();
    // The window goes first: this call runs code inside the module freed next.
    lib.unregisterWindow(lib.window);
    kdx_host_free_module(lib.module);
}

Library& Loaded() {
    static Library lib = [] {
        Library l;
        l.module = kdx_host_load_module("kdx_lib.dll");
        const uint16_t window = kdx_host_create_window(128, 64, 0);
        if (l.module == nullptr || window == 0) {
            __builtin_trap();  // the modules must be found (KDX_MODULE_DIR)
        }
        const auto get = [&l](const char* name) { return kdx_host_get_proc(l.module, name); };
        const auto registerWindow =
            reinterpret_cast<kdx::lib::RegisterWindow>(get("LIB_RegisterWindow"));
        l.setFontFile = reinterpret_cast<kdx::lib::SetFontFile>(get("LIB_SetFontFile"));
        l.loadFont = reinterpret_cast<kdx::lib::LoadinstFont>(get("LIB_LoadinstFont"));
        l.fontInfo = reinterpret_cast<kdx::lib::GetFontInfo>(get("LIB_GetFontInfo"));
        l.textOut = reinterpret_cast<kdx::lib::TextOut>(get("LIB_TextOut"));
        l.unregisterWindow =
            reinterpret_cast<kdx::lib::UnregisterWindow>(get("LIB_UnregisterWindow"));
        l.window = registerWindow(window, 0);
        const char* dir = std::getenv("KDX_SYSTEM_DIR");
        const std::filesystem::path folder = dir != nullptr ? dir : "fuzz-system";
        std::filesystem::create_directories(folder);
        l.fontPath = (std::filesystem::absolute(folder) / "FUZZ_FONT.RSC").string();
        std::atexit(&Stop);
        return l;
    }();
    return lib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Library& lib = Loaded();
    // The stream is a temporary, closed at the end of this statement, so the whole input is on
    // disk before the library is given its path.
    std::ofstream(lib.fontPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    lib.setFontFile(lib.window, lib.fontPath.c_str());
    std::array<uint8_t, 64> info{};
    for (int32_t number = 0; number < 4; ++number) {
        // Asked before the load, so a number that then fails to load has still been queried.
        lib.fontInfo(lib.window, number, info.data());
        if (lib.loadFont(lib.window, number) >= 0) {
            // Codes 1, 127 and 255 lie far from the letters in the per-character tables. With
            // control characters on and proportional spacing, the backspace steps back by the
            // advance of code 255 before it.
            lib.textOut(lib.window, 3, 20, "Ag\x01\x7f\xff\b\n\rz");
        }
    }
    return 0;
}

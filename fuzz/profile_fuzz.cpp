// The settings and registry readers over arbitrary file contents: the input
// is written as "SYSTEM.INI" and as "REGISTRY.INI" in the system folder, then
// read every way the modules read them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kdx/win32.h"

namespace {

// Runs each input through two rounds of writing a file and reading it back through the win32
// calls, settings first and registry second. The settings calls pass a bare file name and the
// registry calls pass none, so the folder chosen here has to be the one the win32 layer reads.
// Values read are dropped: a run fails only by a crash or a sanitizer report.
std::filesystem::path SystemFolder() {
    const char* dir = std::getenv("KDX_SYSTEM_DIR");
    std::filesystem::path path = dir != nullptr ? dir : "fuzz-system";
    std::filesystem::create_directories(path);
    return path;
}

void Write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    // The temporary stream closes here, so the readers that follow find the complete file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void ReadSettings() {
    std::array<char, 512> buffer{};
    const auto size = static_cast<win32::DWORD>(buffer.size());
    // A null section asks for the list of section names; the next call, with a null key, asks for
    // the key names of one section.
    win32::GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), size, "SYSTEM.INI");
    win32::GetPrivateProfileStringA("KDX", nullptr, "", buffer.data(), size, "SYSTEM.INI");
    win32::GetPrivateProfileStringA("KDX", "FontFileName", "KDX_FONT.RSC", buffer.data(), size,
                                    "SYSTEM.INI");
    // Room for two characters and the terminator: a value of KDX_FONT.RSC has to be cut to KD.
    win32::GetPrivateProfileStringA("KDX", "FontFileName", "", buffer.data(), 3, "SYSTEM.INI");
    for (const char* key : {"ScreenCount", "VirtualXResolution1", "VisualYResolution4"}) {
        win32::GetPrivateProfileIntA("KDX", key, -1, "SYSTEM.INI");
    }
}

void ReadRegistry() {
    win32::HKEY key = 0;
    if (win32::RegOpenKeyExA(win32::HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\VIDEO", 0,
                             win32::KEY_READ, &key) == win32::ERROR_SUCCESS) {
        std::array<win32::BYTE, 256> data{};
        win32::DWORD type = 0;
        win32::DWORD size = static_cast<win32::DWORD>(data.size());
        win32::RegQueryValueExA(key, "\\Device\\Video0", nullptr, &type, data.data(), &size);
        // Size is both input and output. The first query may have changed it, so it is set again
        // before the second; a value longer than two bytes must then be refused.
        size = 2;  // too small on purpose
        win32::RegQueryValueExA(key, "\\Device\\Video0", nullptr, &type, data.data(), &size);
        win32::RegCloseKey(key);
    }
    if (win32::RegOpenKeyExA(win32::HKEY_LOCAL_MACHINE,
                             "SYSTEM\\CurrentControlSet\\Services\\corvane2\\Device0", 0,
                             win32::KEY_READ, &key) == win32::ERROR_SUCCESS) {
        win32::DWORD value = 0;
        win32::DWORD type = 0;
        // The buffer is a single four-byte number, yet the input decides the value's type and
        // length, so this size is what bounds the write.
        win32::DWORD size = sizeof value;
        win32::RegQueryValueExA(key, "LeftAdapterVisualXRes", nullptr, &type,
                                reinterpret_cast<win32::BYTE*>(&value), &size);
        win32::RegCloseKey(key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the environment is read and the folder created on the first input only.
    static const std::filesystem::path folder = SystemFolder();
    Write(folder / "SYSTEM.INI", data, size);
    ReadSettings();
    Write(folder / "REGISTRY.INI", data, size);
    ReadRegistry();
    return 0;
}

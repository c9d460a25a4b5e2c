// Kernel, settings, registry and diagnostics services of the platform layer.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "kdx/win32_types.h"

namespace win32 {

// ---- Module loader -------------------------------------------------------
// "kdx_hw.dll" (any case) maps to "kdx_hw.so" in the module directory
// (KDX_MODULE_DIR, else the directory holding the platform library). A path
// with a directory part is taken as it is, with the same extension mapping.
// One reference count per module; the module's entry runs with
// DLL_PROCESS_ATTACH on the first load and DLL_PROCESS_DETACH on the last
// release; a load whose attach returns FALSE fails and leaves nothing loaded.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
using DllEntryProc = BOOL (*)(HINSTANCE instance, DWORD reason, void* reserved);

KDX_PLATFORM_API HMODULE LoadLibraryA(const char* fileName);
KDX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, const char* name);
KDX_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// The module's file (canonical path; the program's own file for a null module),
// cut to size - 1 characters and terminated. Answers the characters stored, 0
// for a handle that is not a loaded module.
KDX_PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// Called by a module's static initialiser while the loader opens it: names
// the module's entry (there is no exported DllMain).
KDX_PLATFORM_API void RegisterModuleEntry(DllEntryProc entry);
// Called the same way to attach a resource (type, number) to the module being
// loaded. RT_BITMAP data is a device-independent bitmap: BITMAPINFOHEADER,
// colour table, pixel rows, as a .bmp file holds them after its file header.
constexpr WORD RT_BITMAP = 2;
KDX_PLATFORM_API void RegisterModuleResource(WORD type, WORD id, const void* data, size_t size);
// The resource's bytes, or null when the module has none of that type and id.
KDX_PLATFORM_API const void* FindModuleResource(HMODULE module, WORD type, WORD id, size_t* size);

// A data block or entry exported by a host module (the host program's own
// "modules", such as SWDEVICE with _GDIINFO), as the host published it with
// kdx_host_export. Null when the host published nothing under that name.
KDX_PLATFORM_API void* GetHostExport(const char* module, const char* name);

// ---- Version ----------------------------------------------------------------
// The configured system: [Platform] Family = 95 | 98 | NT in "KDX.INI" of the
// system folder, or KDX_PLATFORM (which wins); NT when neither names a family.
// 95 = 4.0 build 950, 98 = 4.10 build 1998 (both VER_PLATFORM_WIN32_WINDOWS),
// NT = 4.0 build 1381 (VER_PLATFORM_WIN32_NT). GetVersion: low byte major, next
// byte minor; the NT family has the build number in the high word, the 9x
// family only bit 31 set there. GetVersionExA refuses (FALSE) a record whose
// dwOSVersionInfoSize is not sizeof(OSVERSIONINFOA).
KDX_PLATFORM_API DWORD GetVersion();
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
KDX_PLATFORM_API BOOL GetVersionExA(OSVERSIONINFOA* info);

// ---- Settings (INI files in the system folder) ---------------------------------
// A file name without a directory part names a file of the system folder
// (KDX_SYSTEM_DIR, default "./system"; the file name's case is ignored), read at
// every call. Missing file, section or key: the default. Section and key names
// ignore case, names and values lose surrounding blanks, a value in matching
// quotes loses them, lines starting with ';' are comments, the first section of
// a name and its first key of a name win. Strings are cut to size - 1 and
// terminated; the answer is the characters stored. A null section (key) lists
// the section (key) names, each terminated, with one more terminator at the end.
// Integers: optional sign and the decimal digits that follow (none: 0); an
// empty value gives the default. WritePrivateProfileStringA creates a missing
// system folder; a null key deletes the section, a null value the key.
KDX_PLATFORM_API DWORD GetPrivateProfileStringA(const char* section, const char* key,
                                                const char* defaultValue, char* buffer, DWORD size,
                                                const char* fileName);
KDX_PLATFORM_API UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue,
                                            const char* fileName);
KDX_PLATFORM_API BOOL WritePrivateProfileStringA(const char* section, const char* key,
                                                 const char* value, const char* fileName);

// ---- Registry (read only, from "REGISTRY.INI" in the system folder) ---------------
// Keys open only below HKEY_LOCAL_MACHINE or a key opened before (another root:
// ERROR_INVALID_HANDLE; a missing key: ERROR_FILE_NOT_FOUND; rights to change
// anything: ERROR_ACCESS_DENIED). RegQueryValueExA answers ERROR_MORE_DATA with
// the size needed when the buffer is too small; a REG_SZ size counts the
// terminator. The file is read at every call.
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
KDX_PLATFORM_API LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD access,
                                    HKEY* result);
KDX_PLATFORM_API LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved,
                                       DWORD* type, BYTE* data, DWORD* dataSize);
KDX_PLATFORM_API LONG RegCloseKey(HKEY key);

// ---- Diagnostics ---------------------------------------------------------------
// Appended to the debug log (its newest megabyte is kept; kdx_host_debug_log),
// and to standard error when KDX_DEBUG=1.
KDX_PLATFORM_API void OutputDebugStringA(const char* text);

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
// Never blocks: recorded (caption, text, style), written to standard error as
// "caption: text", answered IDOK. A null caption is "Error", as on the platform.
KDX_PLATFORM_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// printf-style formatting of the platform (%d %i %u %x %X %c %s %%, size
// prefixes 'l' (a 32-bit value: the low 32 bits of the long passed) and 'h'
// (16 bits), flags '-' '0' '#', width, precision for %s; a null %s prints
// "(null)"; an unknown letter prints itself). The other C conversions are
// accepted too, so every argument stays in step. wvsprintfA writes at most 1024
// bytes with the terminator, as the platform does; wvsnprintfA writes at most
// `capacity` bytes with the terminator (nothing for 0). Both answer the
// characters stored, and are always terminated.
KDX_PLATFORM_API int wvsprintfA(char* buffer, const char* format, va_list args);
KDX_PLATFORM_API int wvsnprintfA(char* buffer, size_t capacity, const char* format, va_list args);
KDX_PLATFORM_API int wsprintfA(char* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
KDX_PLATFORM_API int wsnprintfA(char* buffer, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- Memory ---------------------------------------------------------------------
// Physical figures of the machine; page file = physical + swap; virtual = this
// process's address space (RLIMIT_AS, else 2^47 bytes) and what is not mapped of it.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
KDX_PLATFORM_API void GlobalMemoryStatus(MEMORYSTATUS* status);

}  // namespace win32

// ---- Inspection for hosts and tests ----------------------------------------------
namespace kdx::platform {

// One message box as MessageBoxA recorded it (caption "Error" when none was given).
struct MessageBoxRecord {
    win32::HWND owner;
    win32::UINT style;
    std::string caption;
    std::string text;
};
// The message boxes shown since the last kdx_host_clear_logs, oldest first
// (the newest 1024 are kept).
KDX_PLATFORM_API std::vector<MessageBoxRecord> MessageBoxes();

// A module the loader holds: its file (canonical path) and reference count.
struct LoadedModule {
    std::string path;
    int references;
};
// A data file a module names (a font file, say). A name starting with '/' is
// taken as it is; any other name is looked for in the current folder, then the
// system folder, then the module folder (the case of its last part ignored),
// and the first that exists is answered. Found nowhere: the name as given.
KDX_PLATFORM_API std::string FindDataFile(const char* name);

// Every module currently loaded through LoadLibraryA, in load order.
KDX_PLATFORM_API std::vector<LoadedModule> LoadedModules();

}  // namespace kdx::platform

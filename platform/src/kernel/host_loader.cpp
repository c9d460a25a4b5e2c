// The platform loader as the C interface offers it to hosts, tools and tests.
#include "kdx/host.h"
#include "kdx/win32_kernel.h"

extern "C" KDX_HOST_API void* kdx_host_load_module(const char* file_name) {
    return win32::LoadLibraryA(file_name);
}

extern "C" KDX_HOST_API void* kdx_host_get_proc(void* module, const char* name) {
    return win32::GetProcAddress(static_cast<win32::HMODULE>(module), name);
}

// 1 = released, 0 = not a loaded module.
extern "C" KDX_HOST_API int kdx_host_free_module(void* module) {
    return win32::FreeLibrary(static_cast<win32::HMODULE>(module));
}

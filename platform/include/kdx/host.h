/* The platform's C interface for hosts, tools and tests. */
#ifndef KDX_HOST_H
#define KDX_HOST_H

#include <stddef.h>
#include <stdint.h>

#define KDX_HOST_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

KDX_HOST_API int kdx_host_set_screen(int width, int height, int bits_per_pixel); /* before any window; 0 = done */
KDX_HOST_API uint16_t kdx_host_create_window(int client_width, int client_height, uint32_t class_style); /* shown; 0 = failed */
KDX_HOST_API int kdx_host_resize_window(uint16_t window, int client_width, int client_height);
KDX_HOST_API void kdx_host_destroy_window(uint16_t window);
KDX_HOST_API size_t kdx_host_read_window(uint16_t window, uint32_t* rgb, size_t capacity); /* 0xRRGGBB, rows top down; pixels copied */
KDX_HOST_API int kdx_host_read_system_palette(uint32_t rgb[256]);
KDX_HOST_API int kdx_host_save_png(uint16_t window, const char* path);
KDX_HOST_API int kdx_host_post_key(uint16_t window, int virtual_key, int down);
KDX_HOST_API int kdx_host_post_mouse(uint16_t window, int x, int y, int buttons);
/* buttons: bit 0 left, bit 1 right, bit 2 middle; 0 = done */

/* The window procedure of a window (same arguments as win32::WNDPROC); null = the default. 0 = done. */
typedef intptr_t (*kdx_host_window_proc)(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);
KDX_HOST_API int kdx_host_set_window_proc(uint16_t window, kdx_host_window_proc proc);
/* Client size of a window (the desktop window: the screen). 0 = done. */
KDX_HOST_API int kdx_host_window_size(uint16_t window, int* width, int* height);
/* The screen's mode (set, configured or default). 0 = done. */
KDX_HOST_API int kdx_host_get_screen(int* width, int* height, int* bits_per_pixel);
/* Dispatches every message waiting in the calling thread's queue (paints included); the number dispatched. */
KDX_HOST_API int kdx_host_pump_messages(void);
/* The cursor last set with SetCursor (0 = none shown). */
KDX_HOST_API uint32_t kdx_host_get_cursor(void);
/* Fault injection for tests: the nth allocation from now through the modules'
   heap service (kdx/heap.h) fails, once (1 = the next one); 0 or less turns it
   off. 0 = done. */
KDX_HOST_API int kdx_host_fail_allocation(long nth);
/* Allocations made through the heap service since the platform was loaded. */
KDX_HOST_API long kdx_host_allocation_count(void);
KDX_HOST_API void* kdx_host_load_module(const char* file_name); /* the platform loader, e.g. "kdx_lib.dll" */
KDX_HOST_API void* kdx_host_get_proc(void* module, const char* name);
KDX_HOST_API int kdx_host_free_module(void* module);
KDX_HOST_API int kdx_host_export(const char* module, const char* name, void* address); /* a host module's named export, e.g. SWDEVICE _GDIINFO */
KDX_HOST_API size_t kdx_host_message_log(char* buffer, size_t capacity); /* one "caption<TAB>text" line per message box */
KDX_HOST_API size_t kdx_host_debug_log(char* buffer, size_t capacity);
KDX_HOST_API void kdx_host_clear_logs(void);

#ifdef __cplusplus
}
#endif

#endif

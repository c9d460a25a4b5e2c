// The host's window entries: windows, their pixels as 0xRRGGBB, and PNG files.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "kdx/host.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

// Results of kdx_host_save_png, where 0 is success: 1 for a bad argument or an empty window, 2
// when the file does not open, 3 when writing or closing it fails.
constexpr int kPngInvalid = 1;
constexpr int kPngCannotOpen = 2;
constexpr int kPngFailed = 3;

// COLORREF holds red in its lowest byte, so red and blue trade places: 0x00332211 becomes
// 0x112233.
uint32_t ToHostRgb(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Every pixel of the window's client area, rows top down; at most `capacity`.
size_t ReadPixels(WindowSystem& ws, Window& window, uint32_t* rgb, size_t capacity) {
    // Going through WindowPixels brings the desktop's surface to the current screen size and
    // format before its dimensions are used.
    const Surface& s = WindowPixels(ws, window);
    // For an indexed surface the palette is converted once here, and each pixel is then a table
    // lookup.
    std::array<uint32_t, kPaletteSize> indexed{};
    if (s.format == PixelFormat::kIndex8) {
        for (int i = 0; i < kPaletteSize; ++i) {
            indexed[i] = ToHostRgb(DeviceToColour(ws, s.format, static_cast<uint32_t>(i)));
        }
    }
    const size_t total = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    // A short buffer receives the first pixels in row order, possibly ending in mid-row. With an
    // empty surface the count is 0, so the divisions by width below are not reached.
    const size_t count = std::min(total, capacity);
    WithAccess(s.format, [&](auto access) {
        using Access = decltype(access);
        for (size_t i = 0; i < count; ++i) {
            // At width 640, pixel 1300 is row 2, column 20.
            const int y = static_cast<int>(i / static_cast<size_t>(s.width));
            const int x = static_cast<int>(i % static_cast<size_t>(s.width));
            const uint32_t v = Access::Load(s.Row(y), x);
            rgb[i] = s.format == PixelFormat::kIndex8 ? indexed[v]
                                                      : ToHostRgb(DeviceToColour(ws, s.format, v));
        }
    });
    return count;
}

// Closes the file on an early exit. Code that closes it by hand must set file to nullptr
// afterwards, or it would be closed twice.
struct PngFile {
    FILE* file = nullptr;
    ~PngFile() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

// Writes 8-bit RGB rows; kept free of objects with destructors because libpng
// reports errors by jumping out of it.
int WritePng(FILE* file, const uint8_t* rgb, int width, int height) {
    // The null handlers leave libpng its default error handling, which jumps to the setjmp point
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return kPngFailed;
    }
    png_infop info = png_create_info_struct(png);
    // A failure in any later libpng call returns here with a non-zero value, so this must stand
    // before the first of them. One branch then frees both structs.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return kPngFailed;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are packed at 3 bytes a pixel: at width 100, row 2 starts at byte 600. The cast
        // comes first so that the product is formed in size_t, not int.
        png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

}  // namespace kdx::window

using namespace kdx::window;

KDX_HOST_API uint16_t kdx_host_create_window(int client_width, int client_height,
                                             uint32_t class_style) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return static_cast<uint16_t>(
        CreateTopLevelWindow(ws, client_width, client_height, class_style));
}

KDX_HOST_API int kdx_host_resize_window(uint16_t window, int client_width, int client_height) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    // ResizeClient's true turns into 0, as success is 0 for the host.
    return ResizeClient(ws, window, client_width, client_height) ? 0 : 1;
}

KDX_HOST_API void kdx_host_destroy_window(uint16_t window) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    DestroyWindowAndDcs(ws, window);
}

// Returns the number of pixels written. A null buffer gives 0, not the size needed;
// kdx_host_window_size tells that.
KDX_HOST_API size_t kdx_host_read_window(uint16_t handle, uint32_t* rgb, size_t capacity) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || rgb == nullptr) {
        return 0;
    }
    return ReadPixels(ws, *window, rgb, capacity);
}

KDX_HOST_API int kdx_host_save_png(uint16_t handle, const char* path) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr || path == nullptr || window->clientWidth == 0 ||
        window->clientHeight == 0) {
        return kPngInvalid;
    }
    const size_t count =
        static_cast<size_t>(window->clientWidth) * static_cast<size_t>(window->clientHeight);
    std::vector<uint32_t> pixels(count);
    // Passing count as the capacity keeps the read within the vector whatever the surface's size.
    ReadPixels(ws, *window, pixels.data(), count);
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    // Opened only after the checks and the pixel read, because "wb" empties an existing file.
    PngFile out;
    out.file = std::fopen(path, "wb");
    if (out.file == nullptr) {
        return kPngCannotOpen;
    }
    const int result = WritePng(out.file, rgb.data(), window->clientWidth, window->clientHeight);
    // The close is checked because buffered data may reach the disk only now, so a full disk can
    // first show here. Either way the stream is gone, and out.file is cleared for the destructor.
    if (std::fclose(out.file) != 0 && result == 0) {
        out.file = nullptr;
        return kPngFailed;
    }
    out.file = nullptr;
    return result;
}

KDX_HOST_API int kdx_host_set_window_proc(uint16_t handle, kdx_host_window_proc proc) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 1;
    }
    // The cast checks nothing: the host's procedure type has to stay call-compatible with WNDPROC.
    window->proc = reinterpret_cast<WNDPROC>(proc);
    return 0;
}

KDX_HOST_API int kdx_host_window_size(uint16_t handle, int* width, int* height) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    const Window* window = FindWindow(ws, handle);
    if (window == nullptr) {
        return 1;
    }
    // Either pointer may be null when the host wants one dimension only.
    if (width != nullptr) {
        *width = window->clientWidth;
    }
    if (height != nullptr) {
        *height = window->clientHeight;
    }
    return 0;
}

KDX_HOST_API uint32_t kdx_host_get_cursor(void) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    return ws.cursor;
}

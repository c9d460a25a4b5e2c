// The platform's window system: one record for the whole process, and the
// helpers that the window, device-context, drawing and palette files share.
// Every entry takes the window-system lock for its whole run; the helpers
// declared here expect it to be held.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kdx/win32_gdi.h"
#include "window/row_convert.h"
#include "window/surface.h"

namespace kdx::window {

using namespace win32;

// ---- Limits and fixed values ------------------------------------------------------
constexpr int kMaxScreenSide = 8192;
constexpr int kMaxWindowSide = 16384;
constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;
constexpr int kDefaultScreenBits = 32;
constexpr HWND kDesktopHandle = 0x0001;
constexpr HWND kFirstWindowHandle = 0x0002;
constexpr HWND kLastWindowHandle = 0xFFFE;
// Device contexts and drawing objects share one handle space above every
// window handle, so that a window handle is never taken for one of them.
constexpr uint32_t kFirstGdiHandle = 0x00010000;
constexpr uint32_t kCursorHandleBase = 0x00C00000;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kPaletteSize = 256;
constexpr int kStaticColours = 20;
constexpr int kNoStaticColours = 2;  // black at 0, white at 255
constexpr WORD kPaletteVersion = 0x300;
constexpr UINT kMaxPaletteEntries = 1024;

// ---- Records ---------------------------------------------------------------------------
struct Window {
    HWND handle = 0;
    bool desktop = false;
    POINT position{0, 0};
    int clientWidth = 0;
    int clientHeight = 0;
    UINT classStyle = 0;
    HCURSOR classCursor = 0;
    WNDPROC proc = nullptr;  // null: DefWindowProcA
    LONG_PTR userData = 0;
    bool visible = true;
    std::thread::id owner;
    Surface pixels;  // the desktop's are made on first use
    bool hasUpdate = false;
    RECT update{0, 0, 0, 0};
    bool erase = false;
    uint64_t invalidations = 0;  // grows with every call that adds to the update region
    HDC ownDc = 0;
    bool destroying = false;
};

struct Pen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = kBlack;
};

struct Bitmap {
    Surface surface;
    HDC selectedIn = 0;
};

struct Palette {
    std::vector<PALETTEENTRY> entries;
    // System-palette index of every entry, from the last realisation.
    std::vector<uint8_t> toSystem;
    bool realised = false;
};

enum class ObjectKind { kPen, kBitmap, kPalette };

struct GdiObject {
    ObjectKind kind;
    bool stock = false;
    int selections = 0;  // device contexts that have it selected
    Pen pen;
    Bitmap bitmap;
    Palette palette;
};

enum class DcKind { kWindow, kScreen, kMemory };

struct DeviceContext {
    HDC handle = 0;
    DcKind kind = DcKind::kWindow;
    HWND window = 0;  // the window, the desktop for a screen DC, 0 for a memory DC
    bool own = false;
    int mapMode = MM_TEXT;
    POINT origin{0, 0};
    int bkMode = OPAQUE;
    COLORREF bkColour = kWhite;
    COLORREF textColour = kBlack;
    int rop2 = R2_COPYPEN;
    POINT position{0, 0};
    HPEN pen = 0;
    HBITMAP bitmap = 0;  // memory DCs only
    HPALETTE palette = 0;
    bool paletteBackground = false;
    bool clipped = false;  // between BeginPaint and EndPaint: drawing stays in clip
    RECT clip{0, 0, 0, 0};
};

struct MessageQueue {
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
};

struct ScreenMode {
    int width = kDefaultScreenWidth;
    int height = kDefaultScreenHeight;
    int bitsPerPixel = kDefaultScreenBits;
    PixelFormat format = PixelFormat::kXrgb8888;
};

// The palette device's 256 hardware entries and what the palette manager knows of them.
struct SystemPalette {
    std::array<PALETTEENTRY, kPaletteSize> colours{};
    std::array<bool, kPaletteSize> reserved{};  // static colours
    std::array<bool, kPaletteSize> taken{};     // held by the foreground palette
    UINT use = SYSPAL_STATIC;
    uint64_t serial = 1;  // grows with every change of a colour or of the use
    // Nearest-entry answers for plain colours, valid while cacheSerial == serial.
    struct CacheSlot {
        uint32_t key = 0;  // colour + 1; 0 = empty
        uint8_t index = 0;
    };
    std::array<CacheSlot, 4096> cache{};
    uint64_t cacheSerial = 0;
};

// The colour lookup that StretchDIBits last built, kept while its inputs stay.
struct DibLookupCache {
    bool valid = false;
    PixelFormat format = PixelFormat::kXrgb8888;
    uint64_t paletteSerial = 0;
    std::vector<RGBQUAD> table;
    RowLookup lookup;
};

struct EscapeState {
    int selectedScreen = 1;
};

struct InputState {
    HWND mouseWindow = 0;
    POINT mouse{0, 0};
    int buttons = 0;
    std::array<bool, 256> keysDown{};
};

struct WindowSystem {
    std::recursive_mutex lock;
    bool screenReady = false;
    ScreenMode screen;
    SystemPalette systemPalette;
    std::map<HWND, std::unique_ptr<Window>> windows;
    HWND nextWindow = kFirstWindowHandle;
    std::unordered_map<uint32_t, std::unique_ptr<GdiObject>> objects;
    std::unordered_map<uint32_t, std::unique_ptr<DeviceContext>> dcs;
    uint32_t nextHandle = kFirstGdiHandle;
    HPEN blackPen = 0;
    HPEN whitePen = 0;
    HPEN nullPen = 0;
    HPALETTE defaultPalette = 0;
    HBITMAP defaultBitmap = 0;
    std::map<std::thread::id, MessageQueue> queues;
    HWND foreground = 0;
    HCURSOR cursor = 0;
    InputState input;
    EscapeState escape;
    DibLookupCache dibLookup;
};

// The process's window system, with the screen set up (configured on first use).
WindowSystem& Ws();
using Lock = std::lock_guard<std::recursive_mutex>;

// ---- screen.cpp ---------------------------------------------------------------------------
void EnsureScreen(WindowSystem& ws);
bool IsPaletteDevice(const WindowSystem& ws);

// ---- handles (objects.cpp) ------------------------------------------------------------------
uint32_t AllocateHandle(WindowSystem& ws);
Window* FindWindow(WindowSystem& ws, HWND handle);
DeviceContext* FindDc(WindowSystem& ws, HDC handle);
GdiObject* FindObject(WindowSystem& ws, HGDIOBJ handle);
GdiObject* FindObjectOf(WindowSystem& ws, HGDIOBJ handle, ObjectKind kind);
HGDIOBJ AddObject(WindowSystem& ws, std::unique_ptr<GdiObject> object);
void CreateStockObjects(WindowSystem& ws);

// ---- device contexts (dc.cpp) ----------------------------------------------------------------
DeviceContext& CreateDc(WindowSystem& ws, DcKind kind, HWND window);
void DestroyDc(WindowSystem& ws, HDC handle);
// The pixels a device context draws into (null when it has none), and the
// device rectangle its drawing is clipped to.
Surface* DcSurface(WindowSystem& ws, DeviceContext& dc);
RECT DcBounds(const DeviceContext& dc, const Surface& surface);
Surface& WindowPixels(WindowSystem& ws, Window& window);

// A device context's field read under the lock; an unknown DC answers `failure`.
template <typename T>
T ReadDcState(HDC handle, T DeviceContext::*field, T failure) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    const DeviceContext* dc = FindDc(ws, handle);
    return dc != nullptr ? dc->*field : failure;
}

// The state setters: under the lock, an unknown DC or a value the setter
// refuses answers `failure`; otherwise the field takes the value and the
// previous one is answered.
template <typename T>
T ReplaceDcState(HDC handle, T DeviceContext::*field, T value, bool accepted, T failure) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr || !accepted) {
        return failure;
    }
    const T previous = dc->*field;
    dc->*field = value;
    return previous;
}

// The point setters (window origin, pen position): the previous point goes
// where asked; an unknown DC answers FALSE.
inline BOOL ReplaceDcPoint(HDC handle, POINT DeviceContext::*field, POINT value, POINT* previous) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->*field;
    }
    dc->*field = value;
    return TRUE;
}

// ---- colours (palette.cpp) ---------------------------------------------------------------------
uint8_t NearestSystemIndex(WindowSystem& ws, COLORREF colour);
// A colour as a pixel value of the given format, as the device context resolves it.
uint32_t ColourToDevice(WindowSystem& ws, const DeviceContext* dc, PixelFormat format,
                        COLORREF colour);
COLORREF DeviceToColour(const WindowSystem& ws, PixelFormat format, uint32_t value);
void ResetSystemPalette(WindowSystem& ws);

// ---- windows and messages (windows.cpp, messages.cpp)
// --------------------------------------------
HWND CreateTopLevelWindow(WindowSystem& ws, int width, int height, UINT classStyle);
bool ResizeClient(WindowSystem& ws, HWND handle, int width, int height);
bool DestroyWindowAndDcs(WindowSystem& ws, HWND handle);
void Invalidate(WindowSystem& ws, Window& window, const RECT* rect, bool erase);
void Validate(Window& window);
LRESULT SendToWindow(WindowSystem& ws, HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
bool PostToWindow(WindowSystem& ws, HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
void DropMessagesFor(WindowSystem& ws, HWND handle);
void BroadcastPaletteChanged(WindowSystem& ws, HWND cause);
DWORD MessageTime();
constexpr LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFFu) |
                               ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

// ---- rectangles
// ------------------------------------------------------------------------------------
inline bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);

}  // namespace kdx::window

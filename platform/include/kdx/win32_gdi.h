// Window system of the platform layer: windows, messages, device contexts,
// drawing objects, palettes and the display driver's escape.
#pragma once

#include "kdx/win32_types.h"

namespace win32 {

// ---- Messages ---------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// PostQuitMessage's exit code arrives in this message's wParam. It belongs to the thread, not to a
// window, so a message loop tests for it before dispatching.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTEISCHANGING = 0x0310;
constexpr UINT WM_PALETTECHANGED = 0x0311;
// Numbers from here up are private to a window class, so a new system message must stay below
// 0x0400.
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Mouse-message wParam flags: the buttons held.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
// Not the bit after MK_RBUTTON: kdx_host_post_mouse counts the middle button as bit 2, so its mask
// 7 (three buttons down) corresponds to 0x13 here.
constexpr WPARAM MK_MBUTTON = 0x0010;
// WM_SIZE wParam; WM_SETCURSOR hit-test code in the low word of lParam.
constexpr WPARAM SIZE_RESTORED = 0;
// The high word of the same lParam carries the mouse message, so mask with 0xFFFF before
// comparing.
constexpr LPARAM HTCLIENT = 1;

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;

// A PeekMessageA window filter that selects the messages posted to the thread itself.
constexpr HWND HWND_THREAD_MESSAGES = 0xFFFFFFFFu;

// One queue entry: PeekMessageA fills it, TranslateMessage derives WM_CHAR from key presses, then
// DispatchMessageA hands it to the window's procedure. Translation takes the record as const and
// posts the character as a separate message.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// ---- Windows ------------------------------------------------------------------
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr int GCL_HCURSOR = -12;
constexpr int GCL_STYLE = -26;
// The value is a full-width pointer, so it goes through the LongPtr calls; a 32-bit LONG would cut
// it.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Mostly these flags switch parts of SetWindowPos off, so 0 moves, sizes, reorders and activates
// together. To change just the size, pass SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE = 0x0016.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;

// RDW_ERASE takes effect together with RDW_INVALIDATE. 0x0105 marks the area, asks for its
// background to be erased and paints before RedrawWindow returns.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_UPDATENOW = 0x0100;

// Filled by BeginPaint and handed back unchanged to EndPaint; hdc is for drawing between those two
// calls.
struct PAINTSTRUCT {
    HDC hdc;
    // Nonzero when the background still has to be erased by the painting code.
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Windows have no frame: a window's size is its client area's, and windows do
// not overlap on the screen (each keeps its own pixels).
KDX_PLATFORM_API HWND GetDesktopWindow();
KDX_PLATFORM_API BOOL DestroyWindow(HWND window);
KDX_PLATFORM_API BOOL IsWindow(HWND window);
KDX_PLATFORM_API BOOL IsWindowVisible(HWND window);
// Left and top are 0 and the far edges are exclusive: a 320 by 200 window gives right 320 and
// bottom 200, with its last pixel at (319, 199).
KDX_PLATFORM_API BOOL GetClientRect(HWND window, RECT* rect);
KDX_PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                                   UINT flags);
// Answers whether the window was visible before, not whether the call succeeded.
KDX_PLATFORM_API BOOL ShowWindow(HWND window, int command);
KDX_PLATFORM_API DWORD GetClassLongA(HWND window, int index);
// Changes the class, so other windows of that class are affected too. Answers the previous value,
// which makes 0 ambiguous between failure and an old value of 0.
KDX_PLATFORM_API DWORD SetClassLongA(HWND window, int index, LONG value);
KDX_PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
KDX_PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

constexpr WORD IDC_ARROW_ID = 32512;
constexpr WORD IDC_CROSS_ID = 32515;
// The result is the number 32512 carried in a pointer, not the address of text: pass it as a
// cursor name, but do not read through it.
inline const char* IDC_ARROW() {
    return MAKEINTRESOURCEA(IDC_ARROW_ID);
}
inline const char* IDC_CROSS() {
    return MAKEINTRESOURCEA(IDC_CROSS_ID);
}
KDX_PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
KDX_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
KDX_PLATFORM_API HCURSOR GetCursor();

// Marks the area and returns; painting follows with a later WM_PAINT, or at once through
// UpdateWindow. A null rect means the whole client area.
KDX_PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
KDX_PLATFORM_API BOOL UpdateWindow(HWND window);
KDX_PLATFORM_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
// Also clears the window's pending update area. A WM_PAINT handler that neither calls this nor
// validates the area keeps receiving WM_PAINT.
KDX_PLATFORM_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
KDX_PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

KDX_PLATFORM_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so memory that lParam points at must outlive the call.
// SendMessageA waits for the procedure and gives its result.
KDX_PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KDX_PLATFORM_API BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax,
                                   UINT removeFlags);
KDX_PLATFORM_API BOOL TranslateMessage(const MSG* msg);
KDX_PLATFORM_API LRESULT DispatchMessageA(const MSG* msg);
KDX_PLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KDX_PLATFORM_API void PostQuitMessage(int exitCode);
KDX_PLATFORM_API HWND GetForegroundWindow();
KDX_PLATFORM_API BOOL SetForegroundWindow(HWND window);

// ---- Device contexts --------------------------------------------------------------
constexpr int MM_TEXT = 1;  // the only mapping mode drawn
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// The code minus one is a truth table over pen 1100 and destination 1010. R2_XORPEN is 7, and 6 =
// 0110 is their exclusive or; drawing the same line twice with it restores the screen.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
// SIZEPALETTE, NUMRESERVED and COLORRES mean something when RASTERCAPS has RC_PALETTE set.
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int RC_DI_BITMAP = 0x0080;

KDX_PLATFORM_API HDC GetDC(HWND window);  // window 0: the whole screen
KDX_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
KDX_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
// Select the original bitmap back before deleting a memory context; a bitmap still selected is
// refused by DeleteObject. Contexts from GetDC go to ReleaseDC instead.
KDX_PLATFORM_API BOOL DeleteDC(HDC dc);
KDX_PLATFORM_API HWND WindowFromDC(HDC dc);
KDX_PLATFORM_API int GetDeviceCaps(HDC dc, int index);
KDX_PLATFORM_API int SetMapMode(HDC dc, int mode);
KDX_PLATFORM_API int GetMapMode(HDC dc);
// The origin is subtracted from logical coordinates: with origin (10, 20) in MM_TEXT, a point
// drawn at (12, 25) lands on pixel (2, 5).
KDX_PLATFORM_API BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
KDX_PLATFORM_API int SetBkMode(HDC dc, int mode);
KDX_PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF color);
KDX_PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF color);
KDX_PLATFORM_API int SetROP2(HDC dc, int rop2);
KDX_PLATFORM_API int GetROP2(HDC dc);
// Pens and bitmaps (bitmaps into memory DCs only); palettes go through
// SelectPalette. Answers the object selected before, 0 on failure.
KDX_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Refused (FALSE) while the object is selected into a device context.
KDX_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);

constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_PALETTE = 15;
KDX_PLATFORM_API HGDIOBJ GetStockObject(int index);

// ---- Drawing ---------------------------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
// The third byte is the truth table over source 0xCC and destination 0xAA: 0xCC | 0xAA = 0xEE
// here, and 0xCC ^ 0xAA = 0x66 in SRCINVERT.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

#pragma pack(push, 1)
// Packed to the layout of a .bmp file, so resource bytes can be read through it. Pixel rows are
// padded to 4 bytes: an 8-bit image 5 pixels wide steps 8 bytes per row.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows top down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 stands for the full table of the depth, 256 colours at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Blue comes first, whereas PALETTEENTRY starts with red, so converting between them needs a
// field-by-field copy.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Declared with one element but followed by the rest of the table: 256 colours need 40 + 256 *
    // 4 = 1064 bytes, not sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

struct LOGPEN {
    UINT lopnStyle;
    // The pen width is in x; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// 8-bit BI_RGB DIBs with DIB_RGB_COLORS, SRCCOPY, unscaled. The source origin
// (ySrc) counts from the bitmap's bottom row, for top-down bitmaps too. Answers
// the source rows inside the bitmap; 0 for what is refused.
KDX_PLATFORM_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight,
                                   int xSrc, int ySrc, int srcWidth, int srcHeight,
                                   const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
KDX_PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
KDX_PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
KDX_PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
KDX_PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// The end point itself is not drawn but becomes the current position: from (0, 0) to (10, 0)
// colours x 0 to 9, so joined segments do not draw the joint twice.
KDX_PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
KDX_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                      const void* bits);
KDX_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
KDX_PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE instance, const char* name);
KDX_PLATFORM_API int GetObjectA(HGDIOBJ object, int size, void* buffer);
KDX_PLATFORM_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc,
                             int ySrc, DWORD rop);
KDX_PLATFORM_API COLORREF GetNearestColor(HDC dc, COLORREF color);

// ---- Palettes ------------------------------------------------------------------------
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;
constexpr UINT SYSPAL_ERROR = 0;
constexpr UINT SYSPAL_STATIC = 1;
constexpr UINT SYSPAL_NOSTATIC = 2;
// As an unsigned value it looks like a huge count, so compare RealizePalette's answer with it
// before using that answer as a number of entries.
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // Grows like bmiColors: 256 entries take 4 + 256 * 4 = 1028 bytes, and palNumEntries must
    // match what was allocated.
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(PALETTEENTRY) == 4);

KDX_PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* palette);
KDX_PLATFORM_API UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                        const PALETTEENTRY* entries);
KDX_PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                        PALETTEENTRY* entries);
KDX_PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Selecting a palette does not load its colours; this call maps them to the system palette, so it
// follows SelectPalette.
KDX_PLATFORM_API UINT RealizePalette(HDC dc);
KDX_PLATFORM_API BOOL UnrealizeObject(HGDIOBJ object);
KDX_PLATFORM_API UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count,
                                              PALETTEENTRY* entries);
KDX_PLATFORM_API UINT GetSystemPaletteUse(HDC dc);
KDX_PLATFORM_API UINT SetSystemPaletteUse(HDC dc, UINT use);
KDX_PLATFORM_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);

// ---- Display driver escape ----------------------------------------------------------------
// QUERYESCSUPPORT asks whether the escape whose number is the 4-byte input is known.
constexpr int QUERYESCSUPPORT = 8;
// The display driver's private escape, answered when "KDX.INI" switches it on.
constexpr int KDX_DISPLAY_ESCAPE = 0x4003;
// Ask first: send QUERYESCSUPPORT with inputSize 4 and input pointing at an int holding
// KDX_DISPLAY_ESCAPE. A result above 0 means the escape is available.
KDX_PLATFORM_API int ExtEscape(HDC dc, int escape, int inputSize, const char* input, int outputSize,
                               char* output);

}  // namespace win32

// The host entry points of TAVOW2W, the 16-bit host adapter, as a host calls
// them: words are 16-bit integers, far pointers native pointers. Hosts never
// link to the adapter; they load "tavow2w.dll" through the platform loader and
// take these entries by name (decltype(&GINIT) gives an entry's type).
//
// Parameter blocks (the display-list and level-3 entries take one): the adapter
// reads and writes only the fields below, at these byte offsets, little-endian
// and unaligned; bytes 0 to 3 are never touched. A far-pointer field of a block
// holds a native pointer (8 bytes here), and nothing follows it in its block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kdx/export.h"

namespace kdx::tavow2w {

// Display-list blocks.
constexpr size_t kBlockWord4 = 4;  // word (or dword for pick identifiers)
constexpr size_t kBlockWord6 = 6;
constexpr size_t kBlockWord8 = 8;
constexpr size_t kBlockWord10 = 10;
constexpr size_t kDlQdrvcapWordsPointer = 6;  // pointer to nine words
constexpr size_t kDlQdrvcapWordCount = 9;
constexpr size_t kDlPolylineCount = 4;          // word n
constexpr size_t kDlPolylinePointsPointer = 6;  // pointer to n points of word x, word y
constexpr size_t kDlSetWinvwpWords = 6;         // eight words, 6 to 21
constexpr size_t kDlSetWinvwpWordCount = 8;
constexpr size_t kDlSetPickboxWords = 4;  // four words, 4 to 11
// Level-3 blocks.
constexpr size_t kLev3Word = 4;            // word
constexpr size_t kLev3Value = 6;           // dword, in and out
constexpr size_t kLev3InterWord2 = 10;     // word
constexpr size_t kLev3InterWord3 = 12;     // word
constexpr size_t kLev3ZfByteCount = 10;    // dword n
constexpr size_t kLev3ZfDataPointer = 14;  // pointer to n data bytes
// Size of the largest block the adapter reads (with a native pointer).
constexpr size_t kMaxBlockSize = kLev3ZfDataPointer + sizeof(void*);

}  // namespace kdx::tavow2w

// Start and end.
KDX_EXPORT void GINIT(int16_t mode, int16_t p2, int16_t p3, int16_t p4, int16_t p5, int16_t* status,
                      char* text);
KDX_EXPORT void GCLOSE();
KDX_EXPORT int16_t WEP(int16_t unused);

// Palette and screen refresh.
KDX_EXPORT void QPALCAP(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e);
KDX_EXPORT void SPALRGB(int16_t index, int16_t red, int16_t green, int16_t blue);
KDX_EXPORT void QPALRGB(int16_t index, int16_t* red, int16_t* green, int16_t* blue);
KDX_EXPORT void QPALIDX(int16_t* out, int16_t unused1, int16_t unused2, int16_t unused3);
KDX_EXPORT void REALIZEPAL();
KDX_EXPORT void UPDATECOL();
KDX_EXPORT void CPYMEM2SCR();

// Pages.
KDX_EXPORT void QPGN(int16_t* n);
KDX_EXPORT void QPGRES(int16_t page, int16_t* xmin, int16_t* ymin, int16_t* xmax, int16_t* ymax);
KDX_EXPORT void QPGCAP(int16_t* out);
KDX_EXPORT void PGSAVE(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e);
KDX_EXPORT void PGREST(int16_t unused1, int16_t unused2);
KDX_EXPORT void GPORT(int16_t unused);
KDX_EXPORT void GADDR(int16_t unused);

// Bit blocks.
KDX_EXPORT void GETBITS(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* dst);
KDX_EXPORT void PUTBITS(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* src);
KDX_EXPORT void CALCBITS(int16_t u1, int16_t u2, int16_t u3, int16_t u4, int16_t u5, int16_t u6);
KDX_EXPORT void PUTPIX(int16_t u1, int16_t u2, int16_t u3, int16_t u4, int16_t u5, int16_t u6);
KDX_EXPORT void CPYBITS(int16_t u1, int16_t u2, int16_t u3, int16_t u4, int16_t u5, int16_t u6,
                        int16_t u7, int16_t u8);

// Text: `text` is a string with its length byte in front.
KDX_EXPORT void TXT(int16_t x, int16_t y, const uint8_t* text, int16_t foreground,
                    int16_t background, int16_t opaque, int16_t flush);
KDX_EXPORT void QTXTN(int16_t* n);
KDX_EXPORT void STXT(int16_t font);
KDX_EXPORT void QTXTRES(int16_t font, int16_t* width, int16_t* height);

// 2-D drawing and drawing mode.
KDX_EXPORT void HLN(int16_t x1, int16_t x2, int16_t y, int16_t colour);
KDX_EXPORT void BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
KDX_EXPORT void DOT(int16_t x, int16_t y, int16_t colour);
KDX_EXPORT void LN(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
KDX_EXPORT void BAR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
KDX_EXPORT void SDRWMODE(int16_t mode);
KDX_EXPORT void QDRWMODE(int16_t* mode);
KDX_EXPORT void HLNDTH(int16_t u1, int16_t u2, int16_t u3);
KDX_EXPORT void DEFDTH(int16_t u1, int16_t u2, int16_t u3);
KDX_EXPORT void QPOLYGNCAP(int16_t* out1, int16_t* out2);
KDX_EXPORT void POLYGN(int16_t u1, int16_t u2, int16_t u3, int16_t u4, int16_t u5, int16_t u6,
                       int16_t u7);
KDX_EXPORT void SETDRAWMODE(int16_t unused);
KDX_EXPORT void SETDC2PRN(int16_t unused);
KDX_EXPORT void BLITBITS();
KDX_EXPORT void CPYSCR2MEM();
KDX_EXPORT void SETDC2SCR();
KDX_EXPORT void SETDC2MEM();

// Cursors.
KDX_EXPORT void CHCUR(int16_t u1, int16_t u2, int16_t u3, int16_t u4, int16_t u5, int16_t u6,
                      int16_t u7, int16_t u8, int16_t u9, int16_t u10);
KDX_EXPORT void RMCHCUR();
KDX_EXPORT void BOXCUR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
KDX_EXPORT void RMBOXCUR();
KDX_EXPORT void LNCUR(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
KDX_EXPORT void RMLNCUR();
KDX_EXPORT void ARROWCUR(int16_t x, int16_t y, int16_t colour);
KDX_EXPORT void RMARROWCUR();

// Display lists.
KDX_EXPORT void DL_OPEN(void* block);
KDX_EXPORT void DL_CLOSE();
KDX_EXPORT void DL_STATUS(void* block);
KDX_EXPORT void DL_QDRVCAP(void* block);
KDX_EXPORT void DL_CREATE_DL(void* block);
KDX_EXPORT void DL_SELECT(void* block);
KDX_EXPORT void DL_CLEAR(void* block);
KDX_EXPORT void DL_START();
KDX_EXPORT void DL_STOP();
KDX_EXPORT void DL_SET_COLOR(void* block);
KDX_EXPORT void DL_SET_PICKID(void* block);
KDX_EXPORT void DL_DEL_PICKID(void* block);
KDX_EXPORT void DL_POLYLINE(void* block);
KDX_EXPORT void DL_CREATE_WINVWP(void* block);
KDX_EXPORT void DL_WINVWP_ACTIVE(void* block);
KDX_EXPORT void DL_WINVWP_REPLAY(void* block);
KDX_EXPORT void DL_WINVWP_FROZEN(void* block);
KDX_EXPORT void DL_SET_WINVWP(void* block);
KDX_EXPORT void DL_WINVWP_CLEAR(void* block);
KDX_EXPORT void DL_SET_PICKBOX(void* block);
KDX_EXPORT void DL_PICK(void* block);
KDX_EXPORT void DL_SET_INTR(void* unused);

// Level 3.
KDX_EXPORT void LEV3_INIT(void* block);
KDX_EXPORT void LEV3_INIT_INTER(void* block);
KDX_EXPORT void LEV3_ZF(void* block);

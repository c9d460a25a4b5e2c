// The command stream between the host adapter and the server: the header of a
// record, the layout of every code (lengths, parameter offsets, answer fields)
// and little accessors for its unaligned little-endian fields.
//
// Records lie back to back in the adapter's 16384-byte buffer without padding
// or alignment (a text record has an odd length, so the record after it starts
// at an odd address). Every field is little-endian. Offsets are from the start
// of the record. The server writes answers only into the asking record's own
// bytes; fields the adapter does not write are never read.
//
// Naming: kCode<Mnemonic> is the code, k<Mnemonic>Length the length the adapter
// writes (for variable records k<Mnemonic>MinLength, the length with no
// payload), k<Mnemonic><Field> the byte offset of a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kdx::stream {

// ---------------------------------------------------------------------------
// Buffer and header
// ---------------------------------------------------------------------------

constexpr size_t kBufferSize = 16384;
// A record is at least its header; the walk stops at anything shorter.
constexpr int16_t kMinRecordLength = 4;
constexpr int32_t kMaxRecordLength = 16384;

constexpr size_t kHeaderCode = 0;    // int16 code
constexpr size_t kHeaderLength = 2;  // int16 total length, header included
constexpr size_t kHeaderSize = 4;
constexpr size_t kParameters = 4;

// Codes 1 to 122 have a place in the server's dispatch table; every other code
// is skipped by its length.
constexpr int16_t kFirstCode = 1;
constexpr int16_t kLastCode = 122;
constexpr size_t kDispatchTableSize = 123;  // indexed by code, slot 0 unused

// ---------------------------------------------------------------------------
// Little-endian, alignment-free field access
// ---------------------------------------------------------------------------

inline uint16_t ReadU16(const void* record, size_t offset) {
    const auto* p = static_cast<const uint8_t*>(record) + offset;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t ReadI16(const void* record, size_t offset) {
    return static_cast<int16_t>(ReadU16(record, offset));
}
inline uint32_t ReadU32(const void* record, size_t offset) {
    const auto* p = static_cast<const uint8_t*>(record) + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t ReadI32(const void* record, size_t offset) {
    return static_cast<int32_t>(ReadU32(record, offset));
}
inline uint8_t ReadU8(const void* record, size_t offset) {
    return static_cast<const uint8_t*>(record)[offset];
}

inline void WriteU16(void* record, size_t offset, uint16_t value) {
    auto* p = static_cast<uint8_t*>(record) + offset;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void WriteI16(void* record, size_t offset, int16_t value) {
    WriteU16(record, offset, static_cast<uint16_t>(value));
}
inline void WriteU32(void* record, size_t offset, uint32_t value) {
    auto* p = static_cast<uint8_t*>(record) + offset;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}
inline void WriteI32(void* record, size_t offset, int32_t value) {
    WriteU32(record, offset, static_cast<uint32_t>(value));
}
inline void WriteU8(void* record, size_t offset, uint8_t value) {
    static_cast<uint8_t*>(record)[offset] = value;
}

inline int16_t RecordCode(const void* record) {
    return ReadI16(record, kHeaderCode);
}
inline int16_t RecordLength(const void* record) {
    return ReadI16(record, kHeaderLength);
}
inline void WriteHeader(void* record, int16_t code, int16_t length) {
    WriteI16(record, kHeaderCode, code);
    WriteI16(record, kHeaderLength, length);
}

// ---------------------------------------------------------------------------
// Start, page and palette codes
// ---------------------------------------------------------------------------

constexpr int16_t kCodeGinit = 1;
constexpr int16_t kGinitLength = 18;
constexpr size_t kGinitMode = 4;    // word; 10 or more: frame buffer sized to the screen
constexpr size_t kGinitStatus = 6;  // word; in: the host's value, out: the result
constexpr size_t kGinitUnused = 8;  // word, not written
constexpr size_t kGinitArg2 = 10;   // words: the host's second to fifth arguments,
constexpr size_t kGinitArg3 = 12;   // carried but not used by the server
constexpr size_t kGinitArg4 = 14;
constexpr size_t kGinitArg5 = 16;
constexpr int16_t kGinitScreenSizedMode = 10;
constexpr int16_t kGinitReady = 0;
constexpr int16_t kGinitFailed = -1;

constexpr int16_t kCodeGclose = 2;
constexpr int16_t kGcloseLength = 4;

constexpr int16_t kCodeGport = 3;  // never sent, ignored
constexpr int16_t kCodeGaddr = 4;  // never sent, ignored

constexpr int16_t kCodeQpalcap = 5;
constexpr int16_t kQpalcapLength = 14;
constexpr size_t kQpalcapKind = 4;     // answer: 2
constexpr size_t kQpalcapDefined = 6;  // answer: palette entries defined so far
constexpr size_t kQpalcapMaxRed = 8;   // answer: 255
constexpr size_t kQpalcapMaxGreen = 10;
constexpr size_t kQpalcapMaxBlue = 12;
constexpr int16_t kQpalcapKindValue = 2;
constexpr int16_t kQpalcapMaxValue = 255;

constexpr int16_t kCodeSpalrgb = 6;
constexpr int16_t kSpalrgbLength = 12;
constexpr size_t kSpalrgbIndex = 4;
constexpr size_t kSpalrgbRed = 6;  // words, low bytes used
constexpr size_t kSpalrgbGreen = 8;
constexpr size_t kSpalrgbBlue = 10;

constexpr int16_t kCodeQpalrgb = 7;
constexpr int16_t kQpalrgbLength = 12;
constexpr size_t kQpalrgbIndex = 4;
constexpr size_t kQpalrgbRed = 6;  // answers, 0 to 255
constexpr size_t kQpalrgbGreen = 8;
constexpr size_t kQpalrgbBlue = 10;

// Answered in the adapter; the server still answers a record it receives.
constexpr int16_t kCodeQpalidx = 8;
constexpr int16_t kQpalidxMinLength = 6;
constexpr size_t kQpalidxAnswer = 4;  // 15
constexpr int16_t kQpalidxValue = 15;

constexpr int16_t kCodeQpgn = 9;
constexpr int16_t kQpgnMinLength = 6;
constexpr size_t kQpgnAnswer = 4;  // 1
constexpr int16_t kQpgnValue = 1;

constexpr int16_t kCodeQpgres = 10;
constexpr int16_t kQpgresLength = 14;
constexpr size_t kQpgresPage = 4;   // not used
constexpr size_t kQpgresX0 = 6;     // answer: 0
constexpr size_t kQpgresY0 = 8;     // answer: 0
constexpr size_t kQpgresXMax = 10;  // answer: width - 1
constexpr size_t kQpgresYMax = 12;  // answer: height - 1

constexpr int16_t kCodeQpgcap = 11;  // never sent, ignored

constexpr int16_t kCodePgsave = 12;
constexpr int16_t kPgsaveMinLength = 6;
constexpr size_t kPgsaveAnswer = 4;  // 0

constexpr int16_t kCodePgrest = 18;
constexpr int16_t kPgrestMinLength = 6;
constexpr size_t kPgrestAnswer = 4;  // 0

constexpr int16_t kCodeRealizepal = 120;  // followed at once by code 122 and a flush
constexpr int16_t kRealizepalLength = 4;
constexpr int16_t kCodeUpdatecol = 121;  // ignored by the server
constexpr int16_t kUpdatecolLength = 4;
constexpr int16_t kCodeCpymem2scr = 122;  // the whole frame buffer changed
constexpr int16_t kCpymem2scrLength = 4;

// ---------------------------------------------------------------------------
// Bit-block codes: w = |x2 - x1| + 1, h = |y2 - y1| + 1
// ---------------------------------------------------------------------------

constexpr int16_t kCodeGetbits = 13;
constexpr int16_t kGetbitsMinLength = 16;  // 16 + w' * h, w' = w rounded up to even
constexpr size_t kGetbitsX1 = 4;
constexpr size_t kGetbitsY1 = 6;
constexpr size_t kGetbitsX2 = 8;
constexpr size_t kGetbitsY2 = 10;
constexpr size_t kGetbitsAddress = 12;  // dword; the server writes a token for offset 16
constexpr size_t kGetbitsPixels = 16;   // answer: w bytes per row

constexpr int16_t kCodePutbits = 14;
constexpr int16_t kPutbitsMinLength = 16;  // 16 + w * h
constexpr size_t kPutbitsX1 = 4;
constexpr size_t kPutbitsY1 = 6;
constexpr size_t kPutbitsX2 = 8;
constexpr size_t kPutbitsY2 = 10;
constexpr size_t kPutbitsAddress = 12;  // dword host address, must be non-zero
constexpr size_t kPutbitsPixels = 16;   // w per row; with h > 1 the host's last row first

constexpr int16_t kCodeCalcbits = 15;  // never sent
constexpr int16_t kCalcbitsMinLength = 16;
constexpr size_t kCalcbitsX1 = 4;
constexpr size_t kCalcbitsY1 = 6;
constexpr size_t kCalcbitsX2 = 8;
constexpr size_t kCalcbitsY2 = 10;
constexpr size_t kCalcbitsSize = 12;  // answer: dword w * h

constexpr int16_t kCodeCpybits = 16;  // never sent
constexpr int16_t kCpybitsMinLength = 20;
constexpr size_t kCpybitsSourcePage = 4;
constexpr size_t kCpybitsX1 = 6;
constexpr size_t kCpybitsY1 = 8;
constexpr size_t kCpybitsX2 = 10;
constexpr size_t kCpybitsY2 = 12;
constexpr size_t kCpybitsDestinationPage = 14;
constexpr size_t kCpybitsDestinationX = 16;
constexpr size_t kCpybitsDestinationY = 18;

constexpr int16_t kCodePutpix = 17;  // never sent; handled exactly as PUTBITS

// ---------------------------------------------------------------------------
// Text codes
// ---------------------------------------------------------------------------

constexpr int16_t kCodeTxt = 19;
constexpr int16_t kTxtMinLength = 21;  // 21 + n; records of 20 bytes or less are skipped
constexpr size_t kTxtX = 4;
constexpr size_t kTxtY = 6;        // lower-left corner of the first cell
constexpr size_t kTxtAddress = 8;  // dword host address, must be non-zero
constexpr size_t kTxtForeground = 12;
constexpr size_t kTxtBackground = 14;
constexpr size_t kTxtOpaque = 16;        // 0: transparent background
constexpr size_t kTxtFlushRequest = 18;  // not read by the server
constexpr size_t kTxtCharacters = 20;    // n characters, then a zero byte

constexpr int16_t kCodeQtxtn = 20;  // answered in the adapter; the handler does nothing

constexpr int16_t kCodeStxt = 21;
constexpr int16_t kStxtLength = 6;
constexpr size_t kStxtFont = 4;

constexpr int16_t kCodeQtxtres = 22;
constexpr int16_t kQtxtresLength = 10;
constexpr size_t kQtxtresFont = 4;        // not used by the server
constexpr size_t kQtxtresCellWidth = 6;   // answer
constexpr size_t kQtxtresCellHeight = 8;  // answer

// ---------------------------------------------------------------------------
// 2-D drawing codes
// ---------------------------------------------------------------------------

constexpr int16_t kCodeHln = 23;
constexpr int16_t kHlnLength = 12;
constexpr size_t kHlnX1 = 4;
constexpr size_t kHlnX2 = 6;
constexpr size_t kHlnY = 8;
constexpr size_t kHlnColour = 10;

constexpr int16_t kCodeBox = 24;
constexpr int16_t kBoxLength = 14;
constexpr size_t kBoxX1 = 4;
constexpr size_t kBoxY1 = 6;
constexpr size_t kBoxX2 = 8;
constexpr size_t kBoxY2 = 10;
constexpr size_t kBoxColour = 12;

constexpr int16_t kCodeDot = 25;
constexpr int16_t kDotLength = 10;
constexpr size_t kDotX = 4;
constexpr size_t kDotY = 6;
constexpr size_t kDotColour = 8;

constexpr int16_t kCodeLn = 26;
constexpr int16_t kLnLength = 14;
constexpr size_t kLnX1 = 4;
constexpr size_t kLnY1 = 6;
constexpr size_t kLnX2 = 8;
constexpr size_t kLnY2 = 10;
constexpr size_t kLnColour = 12;

constexpr int16_t kCodeBar = 27;
constexpr int16_t kBarLength = 14;
constexpr size_t kBarX1 = 4;
constexpr size_t kBarY1 = 6;
constexpr size_t kBarX2 = 8;
constexpr size_t kBarY2 = 10;
constexpr size_t kBarColour = 12;

constexpr int16_t kCodeHlndth = 28;  // never sent, ignored
constexpr int16_t kCodeDefdth = 29;  // never sent, ignored

constexpr int16_t kCodeQpolygncap = 30;
constexpr int16_t kQpolygncapMinLength = 6;
constexpr size_t kQpolygncapAnswer = 4;  // 0

constexpr int16_t kCodePolygn = 31;  // never sent, ignored

constexpr int16_t kCodeSdrwmode = 32;
constexpr int16_t kSdrwmodeLength = 6;
constexpr size_t kSdrwmodeMode = 4;
constexpr int16_t kDrawModeXor = 1;

constexpr int16_t kCodeQdrwmode = 33;
constexpr int16_t kQdrwmodeMinLength = 6;
constexpr size_t kQdrwmodeAnswer = 4;

// ---------------------------------------------------------------------------
// Cursor codes
// ---------------------------------------------------------------------------

constexpr int16_t kCodeChcur = 34;  // never sent
constexpr int16_t kChcurMinLength = 14;
constexpr size_t kChcurX = 4;
constexpr size_t kChcurY = 6;
constexpr size_t kChcurWidth = 8;
constexpr size_t kChcurHeight = 10;
constexpr size_t kChcurColour = 12;

constexpr int16_t kCodeRmchcur = 35;
constexpr int16_t kRmchcurLength = 4;

constexpr int16_t kCodeBoxcur = 36;
constexpr int16_t kBoxcurLength = 14;
constexpr size_t kBoxcurX1 = 4;
constexpr size_t kBoxcurY1 = 6;
constexpr size_t kBoxcurX2 = 8;
constexpr size_t kBoxcurY2 = 10;
constexpr size_t kBoxcurColour = 12;

constexpr int16_t kCodeRmboxcur = 37;
constexpr int16_t kRmboxcurLength = 4;

constexpr int16_t kCodeLncur = 38;
constexpr int16_t kLncurLength = 14;
constexpr size_t kLncurX1 = 4;
constexpr size_t kLncurY1 = 6;
constexpr size_t kLncurX2 = 8;
constexpr size_t kLncurY2 = 10;
constexpr size_t kLncurColour = 12;

constexpr int16_t kCodeRmlncur = 39;
constexpr int16_t kRmlncurLength = 4;

constexpr int16_t kCodeArrowcur = 40;  // never sent
constexpr int16_t kArrowcurMinLength = 10;
constexpr size_t kArrowcurX = 4;
constexpr size_t kArrowcurY = 6;
constexpr size_t kArrowcurColour = 8;

constexpr int16_t kCodeRmarrowcur = 41;
constexpr int16_t kRmarrowcurLength = 4;

// ---------------------------------------------------------------------------
// Display-list codes
// ---------------------------------------------------------------------------

constexpr int16_t kCodeDlCreateDl = 42;
constexpr int16_t kDlCreateDlLength = 6;
constexpr size_t kDlCreateDlAnswer = 4;  // word: new list number or -1

constexpr int16_t kCodeDlSelect = 43;
constexpr int16_t kDlSelectLength = 6;
constexpr size_t kDlSelectList = 4;

constexpr int16_t kCodeDlCreateWinvwp = 44;
constexpr int16_t kDlCreateWinvwpLength = 6;
constexpr size_t kDlCreateWinvwpAnswer = 4;  // word: new view number or -1

constexpr int16_t kCodeDlWinvwpReplay = 45;
constexpr int16_t kDlWinvwpReplayLength = 6;
constexpr size_t kDlWinvwpReplayView = 4;

constexpr int16_t kCodeDlWinvwpActive = 46;
constexpr int16_t kDlWinvwpActiveLength = 6;
constexpr size_t kDlWinvwpActiveView = 4;

constexpr int16_t kCodeDlSetPickid = 47;  // also ends the logo
constexpr int16_t kDlSetPickidLength = 8;
constexpr size_t kDlSetPickidId = 4;  // dword

constexpr int16_t kCodeDlSetColor = 48;
constexpr int16_t kDlSetColorLength = 6;
constexpr size_t kDlSetColorColour = 4;

constexpr int16_t kCodeDlPolyline = 49;
constexpr int16_t kDlPolylineMinLength = 10;  // 10 + 4 n
constexpr size_t kDlPolylineCount = 4;        // word n
constexpr size_t kDlPolylineAddress = 6;      // dword host address of the points
constexpr size_t kDlPolylinePoints = 10;      // n points, word x then word y
constexpr size_t kDlPolylinePointSize = 4;

constexpr int16_t kCodeDlSetWinvwp = 50;
constexpr int16_t kDlSetWinvwpLength = 24;
constexpr size_t kDlSetWinvwpUnused1 = 4;   // not written
constexpr size_t kDlSetWinvwpFirst = 6;     // four words: 6, 8, 10, 12
constexpr size_t kDlSetWinvwpSecond = 14;   // four words: 14, 16, 18, 20
constexpr size_t kDlSetWinvwpUnused2 = 22;  // not written

constexpr int16_t kCodeDlSetPickbox = 51;
constexpr int16_t kDlSetPickboxLength = 12;
constexpr size_t kDlSetPickboxWords = 4;  // four words: 4, 6, 8, 10

constexpr int16_t kCodeDlStart = 52;
constexpr int16_t kDlStartLength = 4;
constexpr int16_t kCodeDlStop = 53;
constexpr int16_t kDlStopLength = 4;

constexpr int16_t kCodeDlDelPickid = 54;
constexpr int16_t kDlDelPickidLength = 8;
constexpr size_t kDlDelPickidId = 4;  // dword

constexpr int16_t kCodeDlClear = 55;
constexpr int16_t kDlClearLength = 6;
constexpr size_t kDlClearList = 4;  // in: list number; out: number of the fresh list

constexpr int16_t kCodeDlPick = 56;
constexpr int16_t kDlPickLength = 8;
constexpr size_t kDlPickAnswer = 4;  // dword: picked identifier

constexpr int16_t kCodeDlWinvwpFrozen = 57;  // ignored by the server
constexpr int16_t kDlWinvwpFrozenLength = 6;
constexpr size_t kDlWinvwpFrozenWord = 4;

constexpr int16_t kCodeDlWinvwpClear = 58;  // the server only marks the batch changed
constexpr int16_t kDlWinvwpClearLength = 8;
constexpr size_t kDlWinvwpClearWord1 = 4;
constexpr size_t kDlWinvwpClearWord2 = 6;

constexpr int16_t kCodeDlReserved59 = 59;  // reaches a handler that does nothing

constexpr int16_t kCodeDlStatus = 60;
constexpr int16_t kDlStatusLength = 30;
constexpr size_t kDlStatusWord1 = 4;  // answers: memory figures
constexpr size_t kDlStatusWord2 = 6;

constexpr int16_t kCodeDlOpen = 61;
constexpr int16_t kDlOpenLength = 12;
constexpr size_t kDlOpenWord1 = 8;
constexpr size_t kDlOpenWord2 = 10;

constexpr int16_t kCodeDlClose = 62;
constexpr int16_t kDlCloseLength = 4;

constexpr int16_t kCodeDlQdrvcap = 63;  // ignored by the server
constexpr int16_t kDlQdrvcapLength = 28;
constexpr size_t kDlQdrvcapWord = 4;
constexpr size_t kDlQdrvcapWords = 10;  // nine words, 10 to 27

// Codes 64 to 69 reach a handler that does nothing.
constexpr int16_t kCodeDlReservedFirst = 64;
constexpr int16_t kCodeDlReservedLast = 69;

// ---------------------------------------------------------------------------
// Display-list fields by their meaning to the server's bridge
// ---------------------------------------------------------------------------

// DL_OPEN: records per replay slice; below kDlOpenMinBudget means no limit.
constexpr size_t kDlOpenBudget = kDlOpenWord1;
constexpr int16_t kDlOpenMinBudget = 50;
// DL_SET_WINVWP: the window (world units) as given, then the viewport with
// its y counted upwards from the frame buffer's bottom.
constexpr size_t kDlSetWinvwpWorldX0 = kDlSetWinvwpFirst;
constexpr size_t kDlSetWinvwpWorldY0 = kDlSetWinvwpFirst + 2;
constexpr size_t kDlSetWinvwpWorldX1 = kDlSetWinvwpFirst + 4;
constexpr size_t kDlSetWinvwpWorldY1 = kDlSetWinvwpFirst + 6;
constexpr size_t kDlSetWinvwpViewX0 = kDlSetWinvwpSecond;
constexpr size_t kDlSetWinvwpViewY0 = kDlSetWinvwpSecond + 2;
constexpr size_t kDlSetWinvwpViewX1 = kDlSetWinvwpSecond + 4;
constexpr size_t kDlSetWinvwpViewY1 = kDlSetWinvwpSecond + 6;
// DL_SET_PICKBOX: the box in world units.
constexpr size_t kDlSetPickboxX0 = kDlSetPickboxWords;
constexpr size_t kDlSetPickboxY0 = kDlSetPickboxWords + 2;
constexpr size_t kDlSetPickboxX1 = kDlSetPickboxWords + 4;
constexpr size_t kDlSetPickboxY1 = kDlSetPickboxWords + 6;
// DL_STATUS: the memory figures in KB.
constexpr size_t kDlStatusTotal = kDlStatusWord1;
constexpr size_t kDlStatusFree = kDlStatusWord2;
constexpr int16_t kDlStatusNegative = 0x7F90;  // answered for a negative figure
// DL_PICK answers this when no identifier is hit.
constexpr int32_t kDlPickNothing = -1;

// ---------------------------------------------------------------------------
// Level-3 codes
// ---------------------------------------------------------------------------

constexpr int16_t kCodeLev3Init = 100;
constexpr int16_t kLev3InitLength = 10;
constexpr size_t kLev3InitWord = 4;
constexpr size_t kLev3InitValue = 6;  // dword in and out; answer 256
constexpr int32_t kLev3InitAnswer = 256;

constexpr int16_t kCodeLev3InitInter = 101;
constexpr int16_t kLev3InitInterLength = 14;
constexpr size_t kLev3InitInterWord1 = 4;
constexpr size_t kLev3InitInterValue = 6;  // dword in and out, returned unchanged
constexpr size_t kLev3InitInterWord2 = 10;
constexpr size_t kLev3InitInterWord3 = 12;

// Codes 102, 105, 106, 108 and 109 reach a handler that takes no action.
constexpr int16_t kCodeLev3Reserved102 = 102;
constexpr int16_t kCodeLev3Reserved105 = 105;
constexpr int16_t kCodeLev3Reserved106 = 106;
constexpr int16_t kCodeLev3Reserved108 = 108;
constexpr int16_t kCodeLev3Reserved109 = 109;

constexpr int16_t kCodeLev3Zf = 107;
constexpr int16_t kLev3ZfMinLength = 18;  // 18 + n (length from the low 16 bits of n)
constexpr size_t kLev3ZfOperation = 4;    // word
constexpr size_t kLev3ZfResult = 6;       // dword, written 0; answer
constexpr size_t kLev3ZfByteCount = 10;   // dword n
constexpr size_t kLev3ZfAddress = 14;     // dword host address of the data
constexpr size_t kLev3ZfData = 18;        // n bytes

// The data of LEV3_ZF, offsets from the start of the data (record offset 18).
// The operation is the word at offset 4.
constexpr int16_t kZopOpen = 1;
constexpr int16_t kZopClose = 2;
constexpr int16_t kZopFill = 3;
constexpr int16_t kZopFillEdges = 5;
constexpr int16_t kZopOpenZbuffer = 16;
constexpr int16_t kZopCloseZbuffer = 32;
constexpr int16_t kZopClearDepth = 48;
constexpr int16_t kZopClearImage = 64;
constexpr size_t kZfDataCount = 0;     // int32 vertex count n (fills)
constexpr size_t kZfDataFlags = 4;     // uint32 polygon flags (fills)
constexpr size_t kZfDataVertices = 8;  // n vertices of four int16: x, y, z, shade
constexpr size_t kZfVertexSize = 8;
constexpr size_t kZfEdgesRoom = 37;      // vertices ZOP_FILL_EDGES has room for
constexpr size_t kZfDataEdgeMask = 304;  // uint32 edge mask (ZOP_FILL_EDGES)
constexpr size_t kZfDataCorner0 = 0;     // ZOP_OPEN_ZBUFFER: x0 low word, y0 high word
constexpr size_t kZfDataCorner1 = 4;     // x1 low word, y1 high word
constexpr int32_t kZfStatusUnknownOperation = -1001;
static_assert(kZfDataVertices + kZfEdgesRoom * kZfVertexSize == kZfDataEdgeMask);

// The last field of every fixed layout ends where the record ends.
static_assert(kGinitArg5 + 2 == kGinitLength);
static_assert(kQpalcapMaxBlue + 2 == kQpalcapLength);
static_assert(kSpalrgbBlue + 2 == kSpalrgbLength);
static_assert(kQpalrgbBlue + 2 == kQpalrgbLength);
static_assert(kQpgresYMax + 2 == kQpgresLength);
static_assert(kGetbitsAddress + 4 == kGetbitsPixels && kGetbitsPixels == kGetbitsMinLength);
static_assert(kPutbitsAddress + 4 == kPutbitsPixels && kPutbitsPixels == kPutbitsMinLength);
static_assert(kCalcbitsSize + 4 == kCalcbitsMinLength);
static_assert(kCpybitsDestinationY + 2 == kCpybitsMinLength);
static_assert(kTxtCharacters + 1 == kTxtMinLength);
static_assert(kStxtFont + 2 == kStxtLength);
static_assert(kQtxtresCellHeight + 2 == kQtxtresLength);
static_assert(kHlnColour + 2 == kHlnLength);
static_assert(kBoxColour + 2 == kBoxLength);
static_assert(kDotColour + 2 == kDotLength);
static_assert(kLnColour + 2 == kLnLength);
static_assert(kBarColour + 2 == kBarLength);
static_assert(kChcurColour + 2 == kChcurMinLength);
static_assert(kBoxcurColour + 2 == kBoxcurLength);
static_assert(kLncurColour + 2 == kLncurLength);
static_assert(kArrowcurColour + 2 == kArrowcurMinLength);
static_assert(kDlSetPickidId + 4 == kDlSetPickidLength);
static_assert(kDlPolylinePoints == kDlPolylineMinLength);
static_assert(kDlSetWinvwpUnused2 + 2 == kDlSetWinvwpLength);
static_assert(kDlSetPickboxWords + 8 == kDlSetPickboxLength);
static_assert(kDlDelPickidId + 4 == kDlDelPickidLength);
static_assert(kDlPickAnswer + 4 == kDlPickLength);
static_assert(kDlWinvwpClearWord2 + 2 == kDlWinvwpClearLength);
static_assert(kDlOpenWord2 + 2 == kDlOpenLength);
static_assert(kDlQdrvcapWords + 18 == kDlQdrvcapLength);
static_assert(kLev3InitValue + 4 == kLev3InitLength);
static_assert(kLev3InitInterWord3 + 2 == kLev3InitInterLength);
static_assert(kLev3ZfData == kLev3ZfMinLength);
static_assert(kDispatchTableSize == static_cast<size_t>(kLastCode) + 1);

// ---------------------------------------------------------------------------
// Layout lengths for the walk
// ---------------------------------------------------------------------------

// The shortest record whose fields a handler of this code may read: a record
// below it is skipped by its length, never read past. Codes with no fields
// (and codes the server ignores) need only the header.
constexpr int16_t MinimumLength(int16_t code) {
    switch (code) {
        case kCodeGinit:
            return kGinitLength;
        case kCodeQpalcap:
            return kQpalcapLength;
        case kCodeSpalrgb:
            return kSpalrgbLength;
        case kCodeQpalrgb:
            return kQpalrgbLength;
        case kCodeQpalidx:
            return kQpalidxMinLength;
        case kCodeQpgn:
            return kQpgnMinLength;
        case kCodeQpgres:
            return kQpgresLength;
        case kCodePgsave:
            return kPgsaveMinLength;
        case kCodePgrest:
            return kPgrestMinLength;
        case kCodeGetbits:
            return kGetbitsMinLength;
        case kCodePutbits:
            return kPutbitsMinLength;
        case kCodePutpix:
            return kPutbitsMinLength;
        case kCodeCalcbits:
            return kCalcbitsMinLength;
        case kCodeCpybits:
            return kCpybitsMinLength;
        case kCodeTxt:
            return kTxtMinLength;
        case kCodeStxt:
            return kStxtLength;
        case kCodeQtxtres:
            return kQtxtresLength;
        case kCodeHln:
            return kHlnLength;
        case kCodeBox:
            return kBoxLength;
        case kCodeDot:
            return kDotLength;
        case kCodeLn:
            return kLnLength;
        case kCodeBar:
            return kBarLength;
        case kCodeQpolygncap:
            return kQpolygncapMinLength;
        case kCodeSdrwmode:
            return kSdrwmodeLength;
        case kCodeQdrwmode:
            return kQdrwmodeMinLength;
        case kCodeChcur:
            return kChcurMinLength;
        case kCodeBoxcur:
            return kBoxcurLength;
        case kCodeLncur:
            return kLncurLength;
        case kCodeArrowcur:
            return kArrowcurMinLength;
        case kCodeDlCreateDl:
            return kDlCreateDlLength;
        case kCodeDlSelect:
            return kDlSelectLength;
        case kCodeDlCreateWinvwp:
            return kDlCreateWinvwpLength;
        case kCodeDlWinvwpReplay:
            return kDlWinvwpReplayLength;
        case kCodeDlWinvwpActive:
            return kDlWinvwpActiveLength;
        case kCodeDlSetPickid:
            return kDlSetPickidLength;
        case kCodeDlSetColor:
            return kDlSetColorLength;
        case kCodeDlPolyline:
            return kDlPolylineMinLength;
        case kCodeDlSetWinvwp:
            return kDlSetWinvwpLength;
        case kCodeDlSetPickbox:
            return kDlSetPickboxLength;
        case kCodeDlDelPickid:
            return kDlDelPickidLength;
        case kCodeDlClear:
            return kDlClearLength;
        case kCodeDlPick:
            return kDlPickLength;
        case kCodeDlWinvwpClear:
            return kDlWinvwpClearLength;
        case kCodeDlStatus:
            return kDlStatusLength;
        case kCodeDlOpen:
            return kDlOpenLength;
        case kCodeLev3Init:
            return kLev3InitLength;
        case kCodeLev3InitInter:
            return kLev3InitInterLength;
        case kCodeLev3Zf:
            return kLev3ZfMinLength;
        default:
            return kMinRecordLength;
    }
}

}  // namespace kdx::stream

// The font resource file ("KDX_FONT.RSC"): its header, its directory entries
// and the glyph bitmaps they point at, with the font-information record that
// LIB_GetFontInfo fills. Shared by the drawing library (which loads fonts) and
// the kdx tool (which builds, checks and shows font files).
//
// The file, little-endian throughout:
//   header     6 bytes: uint16 magic 0xABBA, uint16 version 0x0200, int16 N
//   directory  N entries of 1099 bytes, right after the header
//   glyphs     per entry, at its glyph offset: (last - first + 1) glyphs, each
//              `height` rows of `rowBytes` bytes, one bit a pixel, the highest
//              bit of a byte leftmost; a set bit is ink.
// Glyph i of a font is the picture of character code first + i.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kdx::fontfile {

constexpr uint16_t kMagic = 0xABBA;
constexpr uint16_t kVersion = 0x0200;

constexpr size_t kHeaderSize = 6;
constexpr size_t kHeaderMagic = 0;
constexpr size_t kHeaderVersion = 2;
constexpr size_t kHeaderCount = 4;

constexpr size_t kCharacterCodes = 256;
constexpr size_t kNameRoom = 30;  // 29 characters and the terminator

// One directory entry.
constexpr size_t kEntrySize = 1099;
constexpr size_t kEntryNumber = 0;
constexpr size_t kEntryName = 2;  // NUL-terminated, bytes 2 to 44
constexpr size_t kEntryNameField = 43;
constexpr size_t kEntryCellWidth = 45;
constexpr size_t kEntryProportional = 47;
constexpr size_t kEntryOffsets = 49;  // 256 x int16
constexpr size_t kEntryWidths = 561;  // 256 x int16
constexpr size_t kEntryDescriptorA = 1073;
constexpr size_t kEntryDescriptorB = 1075;
constexpr size_t kEntryHeight = 1077;
constexpr size_t kEntryDescriptorC = 1079;
constexpr size_t kEntryDescriptorD = 1081;
constexpr size_t kEntryDescriptorE = 1083;
constexpr size_t kEntryRowBytes = 1085;
constexpr size_t kEntryUnused = 1087;
constexpr size_t kEntryFirst = 1089;
constexpr size_t kEntryLast = 1091;
constexpr size_t kEntryDescriptorF = 1093;
constexpr size_t kEntryGlyphOffset = 1095;  // uint32, from the start of the file
static_assert(kEntryName + kEntryNameField == kEntryCellWidth);
static_assert(kEntryOffsets + 2 * kCharacterCodes == kEntryWidths);
static_assert(kEntryWidths + 2 * kCharacterCodes == kEntryDescriptorA);
static_assert(kEntryGlyphOffset + 4 == kEntrySize);

// The 58-byte record of LIB_GetFontInfo.
constexpr size_t kInfoSize = 58;
constexpr size_t kInfoName = 0;  // 30 characters, NUL-terminated
constexpr size_t kInfoDescriptorF = 30;
constexpr size_t kInfoFirst = 32;
constexpr size_t kInfoLast = 34;
constexpr size_t kInfoCellWidth = 36;
constexpr size_t kInfoDescriptorA = 38;
constexpr size_t kInfoDescriptorB = 40;
constexpr size_t kInfoCharWidth = 42;  // 0 for a proportional font
constexpr size_t kInfoHeight = 44;
constexpr size_t kInfoDescriptorC = 46;
constexpr size_t kInfoDescriptorD = 48;
constexpr size_t kInfoDescriptorE = 50;
constexpr size_t kInfoGlyphs = 52;  // uint32 token: non-zero exactly when glyphs are loaded
constexpr size_t kInfoNumber = 56;
static_assert(kInfoName + kNameRoom == kInfoDescriptorF);
static_assert(kInfoNumber + 2 == kInfoSize);

// A directory entry, decoded.
struct Entry {
    int16_t number = 0;
    std::array<char, kNameRoom> name{};  // always terminated
    int16_t cellWidth = 0;
    int16_t proportional = 0;
    std::array<int16_t, kCharacterCodes> offsets{};
    std::array<int16_t, kCharacterCodes> widths{};
    int16_t descriptorA = 0;
    int16_t descriptorB = 0;
    int16_t height = 0;
    int16_t descriptorC = 0;
    int16_t descriptorD = 0;
    int16_t descriptorE = 0;
    int16_t rowBytes = 0;
    int16_t unused = 0;
    int16_t first = 0;
    int16_t last = 0;
    int16_t descriptorF = 0;
    uint32_t glyphOffset = 0;
};

struct Header {
    uint16_t magic = kMagic;
    uint16_t version = kVersion;
    int16_t count = 0;
};

Header DecodeHeader(const uint8_t* bytes);
void EncodeHeader(const Header& header, uint8_t* bytes);
bool HeaderValid(const Header& header);

// `bytes` holds kEntrySize bytes.
Entry DecodeEntry(const uint8_t* bytes);
void EncodeEntry(const Entry& entry, uint8_t* bytes);

// The smallest row bytes that hold a cell width.
constexpr int32_t RowBytesFor(int32_t cellWidth) {
    return (cellWidth + 7) / 8;
}

// Bytes of one glyph and of the entry's whole glyph block (0 when the entry's
// sizes are not usable).
uint64_t GlyphBytes(const Entry& entry);
uint64_t GlyphBlockBytes(const Entry& entry);

// True when the entry's sizes make a font that can be drawn: codes
// 0 <= first <= last <= 255, a cell of at least one pixel each way, and rows
// wide enough for the cell.
bool EntrySizesUsable(const Entry& entry);

// Everything wrong with an entry on its own (the glyph block's place in the
// file is checked by the caller): one sentence each, empty when sound.
std::vector<std::string> EntryProblems(const Entry& entry);

}  // namespace kdx::fontfile

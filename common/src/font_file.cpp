/*
 * Converts font-file headers and directory entries between packed bytes and structs, and judges
 * whether an entry's values make sense. Fields are moved one at a time at fixed offsets, because
 * many of them sit at odd positions that an ordinary struct layout would not match. Decoding
 * checks no values, so HeaderValid and EntrySizesUsable or EntryProblems are applied to the result
 * afterwards. The buffers come without a length: the caller must provide 6 bytes for a header and
 * 1099 for an entry.
 */
#include "kdx/font_file.h"

#include <algorithm>
#include <cstring>

#include "kdx/command_stream.h"

namespace kdx::fontfile {
namespace {

using stream::ReadI16;
using stream::ReadU16;
using stream::ReadU32;
using stream::WriteI16;
using stream::WriteU16;
using stream::WriteU32;

constexpr int32_t kLastCode = static_cast<int32_t>(kCharacterCodes) - 1;

std::string Code(int32_t c) {
    return std::to_string(c);
}

}  // namespace

Header DecodeHeader(const uint8_t* bytes) {
    return Header{ReadU16(bytes, kHeaderMagic), ReadU16(bytes, kHeaderVersion),
                  ReadI16(bytes, kHeaderCount)};
}

void EncodeHeader(const Header& header, uint8_t* bytes) {
    WriteU16(bytes, kHeaderMagic, header.magic);
    WriteU16(bytes, kHeaderVersion, header.version);
    WriteI16(bytes, kHeaderCount, header.count);
}

// The count is not judged here; it is signed, so a valid header can still carry zero or a negative
// number.
bool HeaderValid(const Header& header) {
    return header.magic == kMagic && header.version == kVersion;
}

Entry DecodeEntry(const uint8_t* bytes) {
    Entry e;
    e.number = ReadI16(bytes, kEntryNumber);
    // The name ends at its terminator or after 29 characters, whichever comes first.
    const auto* name = reinterpret_cast<const char*>(bytes + kEntryName);
    // The file's field has 43 bytes but the array only 30, so a 40-character name is cut to 29 and
    // its terminator lands on index 29, the last one.
    const size_t length = strnlen(name, kNameRoom - 1);
    std::memcpy(e.name.data(), name, length);
    e.name[length] = '\0';
    e.cellWidth = ReadI16(bytes, kEntryCellWidth);
    e.proportional = ReadI16(bytes, kEntryProportional);
    for (size_t c = 0; c < kCharacterCodes; ++c) {
        // Each table holds two bytes a code: for code 65 the offset is at 49 + 130 = 179 and the
        // width at 561 + 130 = 691.
        e.offsets[c] = ReadI16(bytes, kEntryOffsets + 2 * c);
        e.widths[c] = ReadI16(bytes, kEntryWidths + 2 * c);
    }
    e.descriptorA = ReadI16(bytes, kEntryDescriptorA);
    e.descriptorB = ReadI16(bytes, kEntryDescriptorB);
    e.height = ReadI16(bytes, kEntryHeight);
    e.descriptorC = ReadI16(bytes, kEntryDescriptorC);
    e.descriptorD = ReadI16(bytes, kEntryDescriptorD);
    e.descriptorE = ReadI16(bytes, kEntryDescriptorE);
    e.rowBytes = ReadI16(bytes, kEntryRowBytes);
    e.unused = ReadI16(bytes, kEntryUnused);
    e.first = ReadI16(bytes, kEntryFirst);
    e.last = ReadI16(bytes, kEntryLast);
    e.descriptorF = ReadI16(bytes, kEntryDescriptorF);
    e.glyphOffset = ReadU32(bytes, kEntryGlyphOffset);
    return e;
}

void EncodeEntry(const Entry& e, uint8_t* bytes) {
    // The name is copied without its terminator, so these zeros end it and fill the rest of its
    // field. Without them, old buffer contents would reach the file.
    std::memset(bytes, 0, kEntrySize);
    WriteI16(bytes, kEntryNumber, e.number);
    std::memcpy(bytes + kEntryName, e.name.data(), strnlen(e.name.data(), kNameRoom - 1));
    WriteI16(bytes, kEntryCellWidth, e.cellWidth);
    WriteI16(bytes, kEntryProportional, e.proportional);
    for (size_t c = 0; c < kCharacterCodes; ++c) {
        WriteI16(bytes, kEntryOffsets + 2 * c, e.offsets[c]);
        WriteI16(bytes, kEntryWidths + 2 * c, e.widths[c]);
    }
    WriteI16(bytes, kEntryDescriptorA, e.descriptorA);
    WriteI16(bytes, kEntryDescriptorB, e.descriptorB);
    WriteI16(bytes, kEntryHeight, e.height);
    WriteI16(bytes, kEntryDescriptorC, e.descriptorC);
    WriteI16(bytes, kEntryDescriptorD, e.descriptorD);
    WriteI16(bytes, kEntryDescriptorE, e.descriptorE);
    WriteI16(bytes, kEntryRowBytes, e.rowBytes);
    WriteI16(bytes, kEntryUnused, e.unused);
    WriteI16(bytes, kEntryFirst, e.first);
    WriteI16(bytes, kEntryLast, e.last);
    WriteI16(bytes, kEntryDescriptorF, e.descriptorF);
    WriteU32(bytes, kEntryGlyphOffset, e.glyphOffset);
}

// Rows may be wider than the cell needs, but not narrower: a cell 12 pixels wide needs at least 2
// bytes.
bool EntrySizesUsable(const Entry& e) {
    return e.first >= 0 && e.first <= e.last && e.last <= kLastCode && e.cellWidth > 0 &&
           e.height > 0 && e.rowBytes >= RowBytesFor(e.cellWidth);
}

uint64_t GlyphBytes(const Entry& e) {
    if (!EntrySizesUsable(e)) {
        return 0;
    }
    return static_cast<uint64_t>(e.rowBytes) * static_cast<uint64_t>(e.height);
}

uint64_t GlyphBlockBytes(const Entry& e) {
    // Codes 32 to 126 at 2 bytes by 16 rows give 95 * 32 = 3040 bytes. The product is 64-bit
    // because the largest sizes exceed 32 bits. For unusable sizes GlyphBytes is 0, which keeps
    // the result 0 even when last is below first and the count would be meaningless.
    return GlyphBytes(e) * static_cast<uint64_t>(e.last - e.first + 1);
}

std::vector<std::string> EntryProblems(const Entry& e) {
    std::vector<std::string> problems;
    // The tests down to the row bytes together cover what EntrySizesUsable demands, but report
    // each failure separately. A first code of 300 with a last code of 10 passes this test and is
    // caught by the next one.
    if (e.first < 0 || e.last > kLastCode) {
        problems.push_back("character codes " + Code(e.first) + ".." + Code(e.last) +
                           " leave 0..255");
    }
    if (e.first > e.last) {
        problems.push_back("first code " + Code(e.first) + " is above last code " + Code(e.last));
    }
    if (e.cellWidth <= 0) {
        problems.push_back("cell width " + Code(e.cellWidth) + " is not positive");
    }
    if (e.height <= 0) {
        problems.push_back("height " + Code(e.height) + " is not positive");
    }
    // Skipped for a cell width that is not positive, since that was reported above and gives no
    // useful minimum.
    if (e.cellWidth > 0 && e.rowBytes < RowBytesFor(e.cellWidth)) {
        problems.push_back("row bytes " + Code(e.rowBytes) + " too small for cell width " +
                           Code(e.cellWidth));
    }
    // The width and offset tables are judged only for a proportional font; in other fonts they may
    // hold anything.
    if (e.proportional == 0) {
        return problems;
    }
    // All 256 codes are checked, including those outside first..last, so a badly damaged entry can
    // add up to 512 sentences.
    for (int32_t c = 0; c <= kLastCode; ++c) {
        const int16_t width = e.widths[static_cast<size_t>(c)];
        const int16_t offset = e.offsets[static_cast<size_t>(c)];
        if (width < 0 || width > e.cellWidth) {
            problems.push_back("width " + Code(width) + " of code " + Code(c) +
                               " is outside the cell (0.." + Code(e.cellWidth) + ")");
        }
        if (offset < 0 || offset > e.cellWidth) {
            problems.push_back("offset " + Code(offset) + " of code " + Code(c) +
                               " is outside the cell (0.." + Code(e.cellWidth) + ")");
        }
    }
    return problems;
}

}  // namespace kdx::fontfile

// The font file name, the list of loaded fonts shared by the windows, the
// loading and installing of a font and its information record.
//
// The font file is untrusted input: every size and offset is checked against
// the file before anything is allocated or read, and a record enters the list
// only when it is complete.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fonts.h"
#include "kdx/command_stream.h"
#include "kdx/export.h"
#include "kdx/heap.h"
#include "kdx/win32.h"
#include "module_private.h"

namespace kdx::drawlib {
namespace {

// Results of LIB_LoadinstFont besides the font number.
constexpr int32_t kNotInDirectory = 0;
constexpr int32_t kCannotOpen = -1;
constexpr int32_t kGlyphsShort = -2;
constexpr int32_t kBadHeader = -3;
constexpr int32_t kBadNumber = -4;
constexpr int32_t kNoMemory = -5;
constexpr int32_t kNoWindow = -6;

constexpr int32_t kInfoFilled = 1;
constexpr int32_t kInfoNotFilled = 0;
constexpr int32_t kInstalledFont = -1;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFontFile(const char* name) {
    const std::string path = kdx::platform::FindDataFile(name);
    if (path.empty()) {
        return nullptr;
    }
    File file(std::fopen(path.c_str(), "rb"));
    struct stat info {};
    if (file && (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))) {
        return nullptr;  // a folder or a device is no font file
    }
    return file;
}

int64_t FileSize(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool SameFile(const FontRecord& font, const char* fileName) {
    return std::strncmp(font.fileName.data(), fileName, kFontFileNameRoom) == 0;
}

// A loaded font of that number and file. A full load is never satisfied by a
// font loaded for its metrics only; a metrics load takes any.
FontRecord* FindFont(int64_t number, bool needGlyphs) {
    LibState& lib = Lib();
    for (FontRecord* f = lib.fonts; f != nullptr; f = f->next) {
        if (f->number == number && SameFile(*f, lib.fontFileName.data()) &&
            (!needGlyphs || f->HasGlyphs())) {
            return f;
        }
    }
    return nullptr;
}

void LinkFont(FontRecord* font) {
    LibState& lib = Lib();
    font->previous = nullptr;
    font->next = lib.fonts;
    if (lib.fonts != nullptr) {
        lib.fonts->previous = font;
    }
    lib.fonts = font;
}

void UnlinkFont(FontRecord* font) {
    LibState& lib = Lib();
    if (font->previous != nullptr) {
        font->previous->next = font->next;
    } else if (lib.fonts == font) {
        lib.fonts = font->next;
    }
    if (font->next != nullptr) {
        font->next->previous = font->previous;
    }
}

void Install(LibWindow& w, FontRecord* font) {
    ++font->uses;
    w.font = font;
}

// Copies a directory entry into a record: for each code the width and offset
// tables when proportional, else the cell width and 0.
void TakeEntry(FontRecord& font, const fontfile::Entry& e, const char* fileName) {
    font.number = e.number;
    font.name = e.name;
    const size_t length = strnlen(fileName, kFontFileNameRoom - 1);
    std::memcpy(font.fileName.data(), fileName, length);
    font.fileName[length] = '\0';
    font.cellWidth = e.cellWidth;
    font.descriptorA = e.descriptorA;
    font.proportional = e.proportional;
    font.descriptorB = e.descriptorB;
    font.descriptorC = e.descriptorC;
    font.descriptorD = e.descriptorD;
    font.descriptorE = e.descriptorE;
    font.first = e.first;
    font.last = e.last;
    font.descriptorF = e.descriptorF;
    font.height = e.height;
    font.rowBytes = e.rowBytes;
    for (size_t c = 0; c < fontfile::kCharacterCodes; ++c) {
        font.width[c] = e.proportional != 0 ? e.widths[c] : e.cellWidth;
        font.offset[c] = e.proportional != 0 ? e.offsets[c] : int16_t{0};
    }
}

// Reads the header and the directory up to the entry of `number`. Answers 1
// with the entry filled, or a result code.
int32_t ReadEntry(std::FILE* file, int64_t number, fontfile::Entry& entry) {
    uint8_t header[fontfile::kHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        return kBadHeader;
    }
    const fontfile::Header h = fontfile::DecodeHeader(header);
    if (!fontfile::HeaderValid(h)) {
        return kBadHeader;
    }
    if (number > h.count - 1) {
        return kBadNumber;
    }
    uint8_t bytes[fontfile::kEntrySize];
    for (int32_t i = 0; i < h.count; ++i) {
        if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
            return kBadHeader;
        }
        if (stream::ReadI16(bytes, fontfile::kEntryNumber) == number) {
            entry = fontfile::DecodeEntry(bytes);
            // An entry whose sizes make no drawable font cannot be used.
            return fontfile::EntrySizesUsable(entry) ? 1 : kBadHeader;
        }
    }
    return kNotInDirectory;
}

uint32_t NextGlyphToken() {
    static uint32_t counter = 0;
    if (++counter == 0) {
        ++counter;  // the token is never 0 for loaded glyphs
    }
    return counter;
}

// Reads the glyph block of a font into it. 0, or a result code.
int32_t ReadGlyphs(FontRecord& font, const fontfile::Entry& entry, const char* fileName) {
    const File file = OpenFontFile(fileName);
    if (!file) {
        return kCannotOpen;
    }
    const int64_t size = FileSize(file.get());
    if (size < 0 || entry.glyphOffset > static_cast<uint64_t>(size) ||
        std::fseek(file.get(), static_cast<long>(entry.glyphOffset), SEEK_SET) != 0) {
        return kBadNumber;
    }
    // Checked against the file before anything is allocated, so that a
    // corrupt size never asks for a huge block.
    const uint64_t bytes = fontfile::GlyphBlockBytes(entry);
    if (bytes > static_cast<uint64_t>(size) - entry.glyphOffset) {
        return kGlyphsShort;
    }
    if (kdx::heap::RefuseNext()) {  // counted, and refusable, as every module allocation is
        return kNoMemory;
    }
    try {
        font.glyphs.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (std::fread(font.glyphs.data(), 1, font.glyphs.size(), file.get()) != font.glyphs.size()) {
        return kGlyphsShort;
    }
    font.glyphToken = NextGlyphToken();
    return 0;
}

struct TextState {
    int32_t x, y, lineStart;
    uint8_t proportional, controlChars;
};

TextState SaveTextState(const LibWindow& w) {
    return TextState{w.textX, w.textY, w.textLineStart, w.proportional, w.controlChars};
}

void RestoreTextState(LibWindow& w, const TextState& s) {
    w.textX = s.x;
    w.textY = s.y;
    w.textLineStart = s.lineStart;
    w.proportional = s.proportional;
    w.controlChars = s.controlChars;
}

void ResetTextState(LibWindow& w) {
    w.textX = 0;
    w.textY = 0;
    w.textLineStart = 0;
    w.proportional = 1;
    w.controlChars = 1;
}

// Loads font `number` from the current font file; its glyphs too when
// `withGlyphs`. The record goes into the list only when it is complete, so a
// failed load leaves no half-built font behind.
int32_t LoadFont(LibWindow& w, int64_t number, bool withGlyphs) {
    LibState& lib = Lib();
    File file = OpenFontFile(lib.fontFileName.data());
    if (!file) {
        ReadFontFileSetting();
        file = OpenFontFile(lib.fontFileName.data());
    }
    if (!file) {
        return kCannotOpen;
    }
    fontfile::Entry entry;
    const int32_t found = ReadEntry(file.get(), number, entry);
    file.reset();
    if (found != 1) {
        return found;
    }
    std::unique_ptr<FontRecord> font(kdx::heap::New<FontRecord>());
    if (!font) {
        return kNoMemory;
    }
    TakeEntry(*font, entry, lib.fontFileName.data());
    ResetTextState(w);
    if (withGlyphs) {
        if (const int32_t result = ReadGlyphs(*font, entry, lib.fontFileName.data()); result != 0) {
            return result;
        }
    }
    FontRecord* loaded = font.release();
    LinkFont(loaded);
    Install(w, loaded);
    return static_cast<int32_t>(number);
}

void FillInfo(const FontRecord& f, uint8_t* info) {
    std::memset(info, 0, fontfile::kInfoSize);
    std::memcpy(info + fontfile::kInfoName, f.name.data(), fontfile::kNameRoom - 1);
    stream::WriteI16(info, fontfile::kInfoDescriptorF, f.descriptorF);
    stream::WriteI16(info, fontfile::kInfoFirst, f.first);
    stream::WriteI16(info, fontfile::kInfoLast, f.last);
    stream::WriteI16(info, fontfile::kInfoCellWidth, f.cellWidth);
    stream::WriteI16(info, fontfile::kInfoDescriptorA, f.descriptorA);
    stream::WriteI16(info, fontfile::kInfoDescriptorB, f.descriptorB);
    stream::WriteI16(info, fontfile::kInfoCharWidth, f.proportional != 0 ? 0 : f.cellWidth);
    stream::WriteI16(info, fontfile::kInfoHeight, f.height);
    stream::WriteI16(info, fontfile::kInfoDescriptorC, f.descriptorC);
    stream::WriteI16(info, fontfile::kInfoDescriptorD, f.descriptorD);
    stream::WriteI16(info, fontfile::kInfoDescriptorE, f.descriptorE);
    stream::WriteU32(info, fontfile::kInfoGlyphs, f.glyphToken);
    stream::WriteI16(info, fontfile::kInfoNumber, f.number);
}

}  // namespace

void ReleaseWindowFont(LibWindow& w) {
    FontRecord* font = w.font;
    w.font = nullptr;
    if (font == nullptr) {
        return;
    }
    if (--font->uses <= 0) {
        UnlinkFont(font);
        delete font;
    }
}

void FreeAllFonts() {
    LibState& lib = Lib();
    for (LibWindow* w = lib.windows; w != nullptr; w = w->next) {
        w->font = nullptr;
    }
    while (lib.fonts != nullptr) {
        FontRecord* font = lib.fonts;
        UnlinkFont(font);
        delete font;
    }
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT int32_t LIB_SetFontFile(LibWindow* /*w*/, const char* name) {
    if (name == nullptr) {
        return static_cast<int32_t>(ReadFontFileSetting());
    }
    if (OpenFontFile(name)) {
        std::array<char, kFontFileNameRoom>& fileName = Lib().fontFileName;
        const size_t length = strnlen(name, fileName.size() - 1);
        std::memcpy(fileName.data(), name, length);
        fileName[length] = '\0';
    }
    return 0;
}

KDX_EXPORT int32_t LIB_LoadinstFont(LibWindow* w, int32_t n) {
    w = Registered(w);
    if (w == nullptr) {
        return kNoWindow;
    }
    ReleaseWindowFont(*w);
    const int64_t number = std::llabs(static_cast<int64_t>(n));
    const bool withGlyphs = n >= 0;
    if (FontRecord* font = FindFont(number, withGlyphs)) {
        Install(*w, font);
        return static_cast<int32_t>(number);
    }
    return LoadFont(*w, number, withGlyphs);
}

// Fills the record from font n, found in memory or loaded for its metrics.
// The query leaves the window as it was: the installed font is held while
// the query runs and installed again afterwards (never read from the file
// again), the text state is kept, and a failed query does not leave the
// window without its font.
KDX_EXPORT int32_t LIB_GetFontInfo(LibWindow* w, int32_t n, void* info) {
    w = Registered(w);
    if (w == nullptr || w->font == nullptr || info == nullptr || n < kInstalledFont) {
        return kInfoNotFilled;
    }
    FontRecord* const held = w->font;
    ++held->uses;
    const TextState kept = SaveTextState(*w);
    if (n == kInstalledFont) {
        n = held->number;
    }
    const int32_t loaded = LIB_LoadinstFont(w, -n);
    const bool filled = loaded >= 0 && w->font != nullptr;
    if (filled) {
        FillInfo(*w->font, static_cast<uint8_t*>(info));
    }
    ReleaseWindowFont(*w);
    w->font = held;  // its use was taken when it was held
    RestoreTextState(*w, kept);
    return filled ? kInfoFilled : kInfoNotFilled;
}

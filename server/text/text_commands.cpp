// The text commands: font select (code 21), character cell query (code 22)
// and text output (code 19) with the coordinate flip, the transparent
// background, the changed rectangle and the logo stamp's marker check.
#include <algorithm>
#include <cstring>
#include <string>

#include "../commands2d/library_calls.h"
#include "../src/diagnostics.h"
#include "../src/window_binding.h"
#include "stamp.h"

namespace kdx::server::text {
namespace {

using commands2d::Answer;
using commands2d::CallLib;
using commands2d::Word;

// Written into the host-address field: the characters are this many bytes
// into the record (non-zero, as the field is exactly when there is text).
constexpr uint32_t kTextToken = stream::kTxtCharacters;
constexpr size_t kMarkerBytes = 2;

namespace entry {
using LoadinstFont = int32_t (*)(LibWindow* w, int32_t number);
using TranspOn = LibWindow* (*)(LibWindow* w);
using TranspOff = LibWindow* (*)(LibWindow* w);
using SetPpop = LibWindow* (*)(LibWindow* w, int32_t ppop);
using SetColorsExt = void (*)(LibWindow* w, int32_t foreground, int32_t background);
using TextOut = int32_t (*)(LibWindow* w, int32_t x, int32_t y, const char* text);
using TextWidth = int32_t (*)(LibWindow* w, const char* text);
using GetTextXY = void (*)(LibWindow* w, int32_t* x, int32_t* y);
using InvalidArea = int32_t (*)(LibWindow* w, int32_t id, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2);
}  // namespace entry

int32_t LoadFont(const ServerInstance& instance, int32_t number) {
    const auto load = LibEntry<entry::LoadinstFont>(LibIndex("LIB_LoadinstFont"));
    return load != nullptr ? load(instance.libWindow, number) : -1;
}

// Code 21. A font that cannot be selected leaves the current one: the library
// gave the window's font up before it tried, so it is installed again.
void SelectFont(Command& c) {
    ServerInstance& instance = c.instance;
    const int32_t n = Word(c, stream::kStxtFont);
    if (n == instance.config.fontNumber) {
        return;
    }
    if (LoadFont(instance, n) != n) {
        DebugReport("GDT_stxt, unable to load font(%d)", n);
        if (instance.config.fontNumber >= 0) {
            LoadFont(instance, instance.config.fontNumber);
        }
        return;
    }
    instance.config.fontNumber = n;
    TakeFontCell(instance);
}

// Code 22.
void AnswerCell(Command& c) {
    Answer(c, stream::kQtxtresCellWidth, c.instance.config.charWidth);
    Answer(c, stream::kQtxtresCellHeight, c.instance.config.charHeight);
}

// The text's first two bytes as a word; the terminator counts as the second
// byte of a one-character text, and nothing is read past the record.
uint16_t MarkerWord(const Command& c) {
    uint8_t bytes[kMarkerBytes] = {};
    const size_t available = c.record.size() - stream::kTxtCharacters;
    std::copy_n(c.record.data() + stream::kTxtCharacters, std::min(available, kMarkerBytes), bytes);
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The changed rectangle: from the first cell's top-left corner over the
// string's width and down to the last line a line feed reached. A
// proportional font has a character width of 0: its width comes from the
// library, and its last cell, drawn whole, reaches a cell width past it.
void MarkText(const ServerInstance& instance, int32_t x, int32_t top, const char* text,
              size_t length, int32_t endX) {
    LibWindow* lw = instance.libWindow;
    const int32_t charWidth = instance.config.charWidth;
    const int32_t charHeight = instance.config.charHeight;
    int32_t width = static_cast<int32_t>(length) * charWidth;
    if (charWidth == 0) {
        if (const auto textWidth = LibEntry<entry::TextWidth>(LibIndex("LIB_TextWidth"))) {
            width = textWidth(lw, text);
        }
        width = std::max(width, 0) + instance.fontCellWidth;
        endX += instance.fontCellWidth;
    }
    int32_t lastTop = top;
    if (const auto getXY = LibEntry<entry::GetTextXY>(LibIndex("LIB_GetTextXY"))) {
        int32_t textX = 0;
        getXY(lw, &textX, &lastTop);
        lastTop = std::max(lastTop, top);
    }
    CallLib<entry::InvalidArea>(LibIndex("LIB_InvalidArea"), lw, kAreaMain, x, top,
                                std::max(x + width, endX), lastTop + charHeight);
}

// Code 19.
void WriteText(Command& c) {
    const ServerInstance& instance = c.instance;
    if (stream::ReadU32(c.record.data(), stream::kTxtAddress) == 0 ||
        instance.config.fontNumber < 0 || c.record.size() < stream::kTxtMinLength) {
        return;
    }
    stream::WriteU32(c.record.data(), stream::kTxtAddress, kTextToken);
    // The string ends at its zero byte inside the record; a record without
    // one has its characters copied, so the text is always terminated.
    const auto* chars = reinterpret_cast<const char*>(c.record.data() + stream::kTxtCharacters);
    const size_t room = c.record.size() - stream::kTxtCharacters;
    const size_t length = strnlen(chars, room);
    std::string copy;
    if (length == room) {
        copy.assign(chars, length);
        chars = copy.c_str();
    }
    const int32_t x = Word(c, stream::kTxtX);
    const int32_t y = Word(c, stream::kTxtY);
    CheckMarkers(instance, MarkerWord(c), x, y);
    if (Stamp().state == 0) {
        Stamp().state = kStampFindBoth;
        DrawStamp(instance);
    }
    LibWindow* lw = instance.libWindow;
    const bool transparent = Word(c, stream::kTxtOpaque) == 0;
    if (transparent) {
        CallLib<entry::TranspOn>(LibIndex("LIB_TranspOn"), lw);
    }
    commands2d::RestoreViewClip(instance);
    CallLib<entry::SetPpop>(LibIndex("LIB_SetPpop"), lw, instance.drawMode);
    CallLib<entry::SetColorsExt>(LibIndex("LIB_SetColorsExt"), lw, Word(c, stream::kTxtForeground),
                                 Word(c, stream::kTxtBackground));
    // The host's (x, y) is the lower-left corner of the first cell.
    const int32_t top = instance.config.height - y - instance.config.charHeight + 1;
    int32_t endX = x;
    if (const auto textOut = LibEntry<entry::TextOut>(LibIndex("LIB_TextOut"));
        textOut != nullptr && lw != nullptr) {
        endX = textOut(lw, x, top, chars);
    }
    if (transparent) {
        CallLib<entry::TranspOff>(LibIndex("LIB_TranspOff"), lw);
    }
    MarkText(instance, x, top, chars, length, endX);
}

const bool kRegistered =
    (RegisterHandler(stream::kCodeTxt, &WriteText), RegisterHandler(stream::kCodeStxt, &SelectFont),
     RegisterHandler(stream::kCodeQtxtres, &AnswerCell), true);

}  // namespace
}  // namespace kdx::server::text

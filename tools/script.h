// The kdx script language: one host call or directive a line.
//
//   # comment                     '#' starts a comment outside quotes
//   @screen 1024x768x8            screen mode, before the first call
//   @window 640 480               drawing window's client size (resizes later)
//   GINIT 0 0 0 0 0               host entry point, word parameters in order
//   TXT 10 20 "Hello" 1 0 0 1     strings in double quotes (\" \\ \n \r \t \b \f \xHH escapes)
//   PUTBITS 0 0 2 1 010203040506  pixel bytes as hexadecimal digits
//   DL_POLYLINE points=0,0,10,10  parameter blocks take their fields by name
//   @png picture.png              the window as PNG
//   @raw frame.raw                the 8-bit frame buffer, rows top down
//   @pause                        kdx view waits for a key here
//
// Output parameters are not written in the script: queries print them.
// Parameters the entry point ignores may be left out altogether.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::tool {

class Session;
struct Statement;
using Runner = void (*)(Session& session, const Statement& statement);

enum class ParamKind { kWord, kString, kHexBytes };

enum class FieldKind {
    kWord,
    kDword,
    kPoints,  // "x,y,x,y,...": count word at 4, pointer at 6
    kData,    // hexadecimal bytes: count dword at 10, pointer at 14
};

struct BlockField {
    std::string_view name;
    size_t offset;
    FieldKind kind;
};

struct EntrySpec {
    std::string_view name;
    std::vector<ParamKind> params;   // positional parameters of the script line
    bool paramsIgnored = false;      // the entry ignores them: they may be left out
    std::vector<BlockField> fields;  // a parameter-block entry when not empty
    bool takesBlock = false;
    Runner run = nullptr;
};

// Every host entry point the tool can call, in the order the adapter lists them.
const std::vector<EntrySpec>& Entries();
const EntrySpec* FindEntry(std::string_view name);

// kPause waits for a key in `kdx view` and does nothing elsewhere.
enum class Directive { kNone, kScreen, kWindow, kPng, kRaw, kPause };

struct Statement {
    int line = 0;
    const EntrySpec* entry = nullptr;  // null for a directive
    Directive directive = Directive::kNone;
    std::vector<int32_t> words;  // positional words, and directive numbers
    std::string text;            // string parameter or directive file name
    std::vector<uint8_t> bytes;  // hexadecimal parameter
    std::map<std::string, int64_t, std::less<>> fieldValues;
    std::vector<int16_t> points;  // kPoints field
    std::vector<uint8_t> data;    // kData field
};

struct ParseError {
    int line;
    std::string message;
};

struct ParsedScript {
    std::vector<Statement> statements;
    std::optional<ParseError> error;
};

// Parses the whole script; the first error stops it.
ParsedScript ParseScript(std::string_view text);

// Splits a line into tokens: words, quoted strings (unquoted), comments dropped.
// Returns false with a message when a quote is not closed.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens, std::string& error);

// A decimal or 0x-hexadecimal integer within [min, max].
std::optional<int64_t> ParseNumber(std::string_view token, int64_t min, int64_t max);

}  // namespace kdx::tool

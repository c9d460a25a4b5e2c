// Parsing of kdx scripts: tokens, numbers, entry lines and directives.
#include "script.h"

#include <charconv>
#include <limits>

namespace kdx::tool {
namespace {

// The lower bound comes from the signed type and the upper one from the unsigned type, so a 16-bit
// pattern may be written either way: -1 and 65535 both pass, 65536 does not.
constexpr int64_t kWordMin = std::numeric_limits<int16_t>::min();
constexpr int64_t kWordMax = std::numeric_limits<uint16_t>::max();
constexpr int64_t kDwordMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kDwordMax = std::numeric_limits<uint32_t>::max();
// These bounds serve the @window sizes and the three parts of @screen; the depth is then narrowed
// further in ParseScreen.
constexpr int64_t kScreenMin = 1;
constexpr int64_t kScreenMax = 8192;

// The carriage return counts as blank, so lines ending in CR LF parse like those ending in LF.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    // A line of blanks has to leave here, because substr throws when its start lies past the end.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Returns -1 for anything but a hexadecimal digit, so callers test the sign before they combine
// digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Two digits make one byte, the high half first: "1fA0" gives 0x1f and 0xa0. An empty token is
// valid and gives no bytes.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view token) {
    // An even length also guarantees that token[i + 1] exists in the loop.
    if (token.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < token.size(); i += 2) {
        const int high = HexValue(token[i]);
        const int low = HexValue(token[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Returns x and y values in one flat list, folded to signed words: "10,20,65535,4" gives 10, 20,
// -1, 4. An empty token is an empty list, but an empty number between commas fails in ParseNumber.
std::optional<std::vector<int16_t>> ParsePoints(std::string_view token) {
    std::vector<int16_t> values;
    while (!token.empty()) {
        const auto comma = token.find(',');
        const auto number = ParseNumber(token.substr(0, comma), kWordMin, kWordMax);
        if (!number) {
            return std::nullopt;
        }
        values.push_back(static_cast<int16_t>(*number));
        token = comma == std::string_view::npos ? std::string_view{} : token.substr(comma + 1);
        // Without this test "1,2," would pass, since the emptied token ends the loop with a
        // complete pair collected.
        if (comma != std::string_view::npos && token.empty()) {
            return std::nullopt;  // a trailing comma
        }
    }
    if (values.size() % 2 != 0) {
        return std::nullopt;
    }
    return values;
}

// Turns the tokens of one line into a Statement, for a single call of Parse. The token list must
// not be empty, because tokens_[0] is read unchecked. After an error the statement may be partly
// filled, and ParseScript drops it.
class LineParser {
  public:
    LineParser(int line, std::vector<std::string> tokens)
        : line_(line), tokens_(std::move(tokens)) {}

    std::optional<ParseError> Parse(Statement& out) {
        out.line = line_;
        // A directive leaves out.entry untouched; RunScript later tells calls from directives by
        // whether entry is null.
        if (tokens_[0].starts_with('@')) {
            return ParseDirective(out);
        }
        out.entry = FindEntry(tokens_[0]);
        if (out.entry == nullptr) {
            return Error("unknown call '" + tokens_[0] + "'");
        }
        // Entries that take a block get name=value fields in free order, the others positional
        // arguments that must match their spec in number.
        return out.entry->takesBlock ? ParseFields(out) : ParseParams(out);
    }

  private:
    ParseError Error(std::string message) const { return {line_, std::move(message)}; }

    std::optional<ParseError> CountError(size_t expected, bool mayOmit) const {
        std::string message = std::string(tokens_[0]) + " takes " + std::to_string(expected) +
                              (expected == 1 ? " argument" : " arguments");
        if (mayOmit) {
            message += " (or none: it ignores them)";
        }
        return Error(message + ", got " + std::to_string(tokens_.size() - 1));
    }

    // Words are appended in argument order, while text and bytes have one slot each: a spec with
    // two string parameters would keep just the last.
    std::optional<ParseError> ParseParams(Statement& out) {
        const EntrySpec& spec = *out.entry;
        const size_t given = tokens_.size() - 1;
        // Accepted without arguments, such a statement reaches its entry with no words stored, so
        // the entry's run function must not index them.
        if (given == 0 && spec.paramsIgnored) {
            return std::nullopt;
        }
        if (given != spec.params.size()) {
            return CountError(spec.params.size(), spec.paramsIgnored);
        }
        for (size_t i = 0; i < given; ++i) {
            const std::string& token = tokens_[i + 1];
            const std::string where =
                " for argument " + std::to_string(i + 1) + " of " + std::string(spec.name);
            switch (spec.params[i]) {
                case ParamKind::kWord: {
                    const auto value = ParseNumber(token, kWordMin, kWordMax);
                    if (!value) {
                        return Error("bad number '" + token + "'" + where +
                                     " (a 16-bit word: -32768 to 65535)");
                    }
                    // The value is kept in 32 bits as written, not folded: 65535 stays 65535 and
                    // -1 stays -1.
                    out.words.push_back(static_cast<int32_t>(*value));
                    break;
                }
                case ParamKind::kString:
                    // Tokenize has already resolved the escapes, so the limit counts resulting
                    // characters: \x41 counts as one.
                    if (token.size() > 255) {
                        return Error("string of " + std::to_string(token.size()) + " characters" +
                                     where + " (at most 255)");
                    }
                    out.text = token;
                    break;
                case ParamKind::kHexBytes: {
                    auto bytes = ParseHex(token);
                    if (!bytes) {
                        return Error("bad hexadecimal bytes '" + token + "'" + where);
                    }
                    out.bytes = std::move(*bytes);
                    break;
                }
            }
        }
        return std::nullopt;
    }

    // The result points into the spec, so the caller does not own it; null means that the entry
    // has no such field.
    const BlockField* FindField(const EntrySpec& spec, std::string_view name) const {
        for (const BlockField& field : spec.fields) {
            if (field.name == name) {
                return &field;
            }
        }
        return nullptr;
    }

    std::string FieldList(const EntrySpec& spec) const {
        std::string names;
        for (const BlockField& field : spec.fields) {
            names += (names.empty() ? "" : ", ") + std::string(field.name);
        }
        return names.empty() ? "none" : names;
    }

    // Fields left out are not reported here; whoever reads the statement can tell from fieldValues
    // which names were given.
    std::optional<ParseError> ParseFields(Statement& out) {
        const EntrySpec& spec = *out.entry;
        for (size_t i = 1; i < tokens_.size(); ++i) {
            const std::string& token = tokens_[i];
            // The first equals sign splits the token, so a value may itself contain others.
            const auto equals = token.find('=');
            if (equals == std::string::npos) {
                return Error(std::string(spec.name) +
                             " takes its fields by name (field=value), got '" + token +
                             "'; fields: " + FieldList(spec));
            }
            const std::string name = token.substr(0, equals);
            const std::string value = token.substr(equals + 1);
            const BlockField* field = FindField(spec, name);
            if (field == nullptr) {
                return Error("unknown field '" + name + "' of " + std::string(spec.name) +
                             "; fields: " + FieldList(spec));
            }
            // This works because ParseField records a name for each kind of field, including
            // points and data, whose contents are stored elsewhere.
            if (out.fieldValues.contains(name)) {
                return Error("field '" + name + "' given twice");
            }
            if (auto error = ParseField(*field, value, out)) {
                return error;
            }
        }
        return std::nullopt;
    }

    // Numbers go into fieldValues directly. Points and data go into their own members of the
    // statement, and fieldValues gets their count instead.
    std::optional<ParseError> ParseField(const BlockField& field, const std::string& value,
                                         Statement& out) {
        const std::string name(field.name);
        switch (field.kind) {
            case FieldKind::kWord:
            case FieldKind::kDword: {
                const bool word = field.kind == FieldKind::kWord;
                const auto number =
                    ParseNumber(value, word ? kWordMin : kDwordMin, word ? kWordMax : kDwordMax);
                if (!number) {
                    return Error("bad number '" + value + "' for field " + name +
                                 (word ? " (a 16-bit word)" : " (a 32-bit value)"));
                }
                out.fieldValues[name] = *number;
                return std::nullopt;
            }
            case FieldKind::kPoints: {
                auto points = ParsePoints(value);
                if (!points) {
                    return Error("bad points '" + value + "' for field " + name +
                                 " (x,y pairs of 16-bit words separated by commas)");
                }
                out.points = std::move(*points);
                // Counts pairs, not words: "180,110,270,110" leaves four values in out.points and
                // records 2.
                out.fieldValues[name] = static_cast<int64_t>(out.points.size() / 2);
                return std::nullopt;
            }
            case FieldKind::kData: {
                auto bytes = ParseHex(value);
                if (!bytes) {
                    return Error("bad hexadecimal bytes '" + value + "' for field " + name);
                }
                out.data = std::move(*bytes);
                out.fieldValues[name] = static_cast<int64_t>(out.data.size());
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The arguments land where RunDirective reads them by position: sizes in words, file names in
    // text. The kind is set before the arguments are checked, which does no harm as a failed
    // statement is dropped.
    std::optional<ParseError> ParseDirective(Statement& out) {
        const std::string& name = tokens_[0];
        const size_t given = tokens_.size() - 1;
        if (name == "@screen") {
            out.directive = Directive::kScreen;
            if (given != 1) {
                return Error("@screen takes one argument WIDTHxHEIGHTxBITS, got " +
                             std::to_string(given));
            }
            return ParseScreen(tokens_[1], out);
        }
        if (name == "@window") {
            out.directive = Directive::kWindow;
            if (given != 2) {
                return Error("@window takes 2 arguments (width height), got " +
                             std::to_string(given));
            }
            for (size_t i = 1; i <= 2; ++i) {
                const auto value = ParseNumber(tokens_[i], kScreenMin, kScreenMax);
                if (!value) {
                    return Error("bad number '" + tokens_[i] + "' for @window (1 to 8192)");
                }
                out.words.push_back(static_cast<int32_t>(*value));
            }
            return std::nullopt;
        }
        if (name == "@png" || name == "@raw") {
            out.directive = name == "@png" ? Directive::kPng : Directive::kRaw;
            if (given != 1) {
                return Error(name + " takes one argument (a file name), got " +
                             std::to_string(given));
            }
            out.text = tokens_[1];
            return std::nullopt;
        }
        if (name == "@pause") {
            out.directive = Directive::kPause;
            if (given != 0) {
                return Error("@pause takes no arguments, got " + std::to_string(given));
            }
            return std::nullopt;
        }
        return Error("unknown directive '" + name +
                     "' (known: @screen, @window, @png, @raw, @pause)");
    }

    // Cuts the mode at each lowercase x: "1024x768x8" yields "1024", then "768", and the last part
    // takes all that remains, so a fourth part as in "1024x768x8x1" fails as a number. A 0x prefix
    // is cut at its own x, and the "0" left over is below the minimum.
    std::optional<ParseError> ParseScreen(const std::string& mode, Statement& out) {
        std::string_view rest = mode;
        for (int part = 0; part < 3; ++part) {
            const auto x = rest.find('x');
            const std::string_view token = part < 2 ? rest.substr(0, x) : rest;
            const auto value = ParseNumber(token, kScreenMin, kScreenMax);
            // The missing x must be caught before rest is advanced: npos + 1 wraps to 0, so "1024"
            // alone would be read again as height.
            if (!value || (part < 2 && x == std::string_view::npos)) {
                return Error("bad screen mode '" + mode + "' (WIDTHxHEIGHTxBITS, e.g. 1024x768x8)");
            }
            out.words.push_back(static_cast<int32_t>(*value));
            rest = part < 2 ? rest.substr(x + 1) : std::string_view{};
        }
        const int32_t bits = out.words[2];
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            return Error("bad screen depth " + std::to_string(bits) + " (8, 16, 24 or 32)");
        }
        return std::nullopt;
    }

    int line_;
    std::vector<std::string> tokens_;
};

}  // namespace

// Accepts one optional sign, then decimal digits or 0x and hexadecimal ones, within min and max
// inclusive. The whole token must be used up: "-0x10" gives -16, "12a" gives nothing.
std::optional<int64_t> ParseNumber(std::string_view token, int64_t min, int64_t max) {
    bool negative = false;
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is read as decimal, stops at the x and is
    // refused below.
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        token.remove_prefix(2);
    }
    // Refuses a lone sign, a second sign as in "--5" and a sign after the prefix as in "0x-5".
    if (token.empty() || token[0] == '-' || token[0] == '+') {
        return std::nullopt;
    }
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(token.data(), token.data() + token.size(), magnitude, base);
    // Bounding the magnitude before the cast keeps the conversion and the negation below from
    // overflowing.
    if (error != std::errc{} || end != token.data() + token.size() ||
        magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    const int64_t value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// The character after a backslash in a string: \n \r \t \b \f and \xHH
// (two hexadecimal digits) give control and other byte values, so text can
// carry line feeds and marker bytes; any other character stands for itself.
char Unescape(std::string_view line, size_t& i) {
    // The caller guarantees that i is inside the line. On return i stands behind everything the
    // escape used up.
    const char d = line[i++];
    switch (d) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'x': {
            const auto digit = [](char h) {
                return h >= '0' && h <= '9'   ? h - '0'
                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                              : -1;
            };
            // Both digits must be present, so \x41 gives 4 * 16 + 1 = 65, the letter A. Otherwise
            // i stays put and the x stands for itself: \xZ1 becomes xZ1.
            if (i + 2 <= line.size() && digit(line[i]) >= 0 && digit(line[i + 1]) >= 0) {
                const int v = digit(line[i]) * 16 + digit(line[i + 1]);
                i += 2;
                return static_cast<char>(v);
            }
            return d;
        }
        default:
            return d;
    }
}

// Appends to tokens and returns false, with error set, for a string left open. A quote opens a
// string just at the start of a token; inside a bare word it is an ordinary character. An empty
// pair of quotes still yields a token, an empty one.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Inside quotes the # is plain text, as the string branch never looks for it. In a bare
        // word it ends the token, so a#b gives a.
        if (c == '#') {
            break;
        }
        std::string token;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // The unescaped character is not compared with the quote again, which is how \"
                // puts a quote into a string. A backslash that ends the line has nothing to escape
                // and is kept.
                if (d == '\\' && i < line.size()) {
                    d = Unescape(line, i);
                }
                token += d;
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#') {
                token += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Stops at the first bad line and returns the statements before it along with the error. RunScript
// looks at the error first, so a mistake on the last line keeps the whole script from running.
ParsedScript ParseScript(std::string_view text) {
    ParsedScript script;
    int lineNumber = 0;
    while (!text.empty()) {
        // Blank and comment lines are counted too, so that reported numbers match the text.
        ++lineNumber;
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a line feed empties the text and so ends the loop.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        std::vector<std::string> tokens;
        std::string error;
        if (!Tokenize(Trim(line), tokens, error)) {
            script.error = ParseError{lineNumber, error};
            return script;
        }
        // This skip upholds LineParser's need for at least one token.
        if (tokens.empty()) {
            continue;
        }
        Statement statement;
        if (auto parseError = LineParser(lineNumber, std::move(tokens)).Parse(statement)) {
            script.error = parseError;
            return script;
        }
        script.statements.push_back(std::move(statement));
    }
    return script;
}

}  // namespace kdx::tool

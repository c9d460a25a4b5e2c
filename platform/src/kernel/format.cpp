// wsprintfA and its kin: the platform's own printf-style formatting.
//
// Sizes follow the platform the modules were written for: a 'l' argument is a
// 32-bit value (the caller passes a long; its low 32 bits are printed), 'h' a
// 16-bit one. The remaining C conversions are taken as well, so that every
// argument the compiler checked against the format is consumed in step.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "kdx/win32_kernel.h"

namespace kdx::kernel {
namespace {

// wvsprintfA's buffer, terminator included.
constexpr size_t kPlatformFormatBuffer = 1024;
constexpr std::string_view kNullString = "(null)";
constexpr std::string_view kHexDigitsLower = "0123456789abcdef";
constexpr std::string_view kHexDigitsUpper = "0123456789ABCDEF";
// Limits for the floating-point conversions, whose text comes from the C library.
constexpr int kMaxFloatWidth = 4096;
constexpr int kMaxFloatPrecision = 512;
// Two hexadecimal digits per byte, so 16 for an 8-byte pointer.
constexpr int kPointerDigits = static_cast<int>(sizeof(void*) * 2);

// The size prefix of a conversion. It decides which type va_arg reads, so a wrong entry would
// misread this argument and could throw off the ones after it.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrDiff, kLongDouble };

// One parsed conversion. ParseSpec fills it from the defaults, and Format makes a fresh one each
// time so that no flag carries over. Flags are only recorded here; Emit settles conflicts, such as
// '-' winning over '0'.
struct Spec {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::kNone;
    char conversion = '\0';
};

// Writes into the caller's buffer, never past capacity - 1, terminated at the end.
class Output {
  public:
    // The capacity must be at least 1, because Finish writes the terminator without a test of its
    // own. Format turns away smaller buffers before it builds an Output.
    Output(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    // Keeps one byte back for the terminator: with capacity 4 the buffer is full at length 3.
    // Adding to the length, rather than subtracting from the capacity, avoids wrapping around at
    // capacity 0.
    bool Full() const { return length_ + 1 >= capacity_; }
    void Put(char c) {
        if (!Full()) {
            buffer_[length_++] = c;
        }
    }
    void Append(std::string_view text) {
        for (const char c : text) {
            if (Full()) {
                return;
            }
            Put(c);
        }
    }
    // A zero or negative count writes nothing, which lets Emit pass its padding unchecked.
    // Stopping at a full buffer keeps a huge width from looping long after the last byte that
    // fits.
    void Repeat(char c, long long count) {
        for (; count > 0 && !Full(); --count) {
            Put(c);
        }
    }
    int Finish() {
        buffer_[length_] = '\0';
        return static_cast<int>(length_);
    }

  private:
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

// Pads `body` (after `prefix`: sign or "0x") to the width.
void Emit(Output& out, const Spec& spec, std::string_view prefix, std::string_view body,
          bool zeroPadAllowed) {
    // Computed as signed, since text wider than the field must give a negative pad instead of a
    // huge unsigned one. The width is a minimum and never cuts the text.
    const long long pad =
        static_cast<long long>(spec.width) - static_cast<long long>(prefix.size() + body.size());
    if (spec.left) {
        out.Append(prefix);
        out.Append(body);
        out.Repeat(' ', pad);
    } else if (spec.zero && zeroPadAllowed) {
        // The prefix goes before the zeros, so "%05d" with -42 gives "-0042", not "00-42".
        out.Append(prefix);
        out.Repeat('0', pad);
        out.Append(body);
    } else {
        out.Repeat(' ', pad);
        out.Append(prefix);
        out.Append(body);
    }
}

// Builds the number from its lowest digit up and reverses it at the end, which is why the
// precision's zeros are appended and still end up in front: 42 with precision 5 becomes "24",
// "24000", "00042". With no precision at least one digit is produced, so 0 prints as "0"; with
// precision 0 it gives an empty text.
std::string Digits(uint64_t value, unsigned base, bool upper, int precision) {
    const std::string_view digits = upper ? kHexDigitsUpper : kHexDigitsLower;
    std::string text;
    while (value != 0) {
        text.push_back(digits[value % base]);
        value /= base;
    }
    const size_t minimum = precision < 0 ? 1 : static_cast<size_t>(precision);
    if (text.size() < minimum) {
        text.append(minimum - text.size(), '0');
    }
    std::reverse(text.begin(), text.end());
    return text;
}

// Reads one signed argument and widens it to 64 bits. Types narrower than int arrive promoted to
// int, so they are read as int and then cut down. The list comes by pointer so that the caller's
// position moves on with each read.
int64_t SignedArgument(Length length, va_list* args) {
    switch (length) {
        case Length::kChar:
            return static_cast<signed char>(va_arg(*args, int));
        case Length::kShort:
            return static_cast<int16_t>(va_arg(*args, int));
        case Length::kLong:
            // The whole long has to be taken from the list even though only its low half counts
            // where long has 64 bits: 0x1FFFFFFFF prints as -1.
            return static_cast<int32_t>(va_arg(*args, long));
        case Length::kLongLong:
            return va_arg(*args, long long);
        case Length::kMax:
            return va_arg(*args, intmax_t);
        case Length::kSize:
            return va_arg(*args, ptrdiff_t);  // the signed size type
        case Length::kPtrDiff:
            return va_arg(*args, ptrdiff_t);
        default:
            return va_arg(*args, int);
    }
}

// The unsigned twin of SignedArgument. The casts drop the sign extension of a promoted negative
// value, so "%hx" with -1 prints "ffff" and not "ffffffff".
uint64_t UnsignedArgument(Length length, va_list* args) {
    switch (length) {
        case Length::kChar:
            return static_cast<unsigned char>(va_arg(*args, unsigned));
        case Length::kShort:
            return static_cast<uint16_t>(va_arg(*args, unsigned));
        case Length::kLong:
            return static_cast<uint32_t>(va_arg(*args, unsigned long));
        case Length::kLongLong:
            return va_arg(*args, unsigned long long);
        case Length::kMax:
            return va_arg(*args, uintmax_t);
        case Length::kSize:
            return va_arg(*args, size_t);
        case Length::kPtrDiff:
            return static_cast<uint64_t>(va_arg(*args, ptrdiff_t));
        default:
            return va_arg(*args, unsigned);
    }
}

void FormatSigned(Output& out, const Spec& spec, va_list* args) {
    const int64_t value = SignedArgument(spec.length, args);
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
    // counterpart does not fit the signed type.
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const char* sign = value < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
    const std::string body =
        (spec.precision == 0 && value == 0) ? "" : Digits(magnitude, 10, false, spec.precision);
    // A given precision turns the '0' flag off, since it already sets the number of zeros:
    // "%08.3d" with 5 gives five spaces and "005".
    Emit(out, spec, sign, body, spec.precision < 0);
}

void FormatUnsigned(Output& out, const Spec& spec, va_list* args) {
    const uint64_t value = UnsignedArgument(spec.length, args);
    const bool upper = spec.conversion == 'X';
    const unsigned base = spec.conversion == 'o' ? 8 : spec.conversion == 'u' ? 10 : 16;
    std::string body =
        (spec.precision == 0 && value == 0) ? "" : Digits(value, base, upper, spec.precision);
    std::string_view prefix;
    // Zero gets no prefix, so "%#x" prints 0 as "0". With 255, "%#08x" has a 2-character prefix
    // and 2 digits, leaving 4 zeros: "0x0000ff".
    if (spec.alternate && base == 16 && value != 0) {
        prefix = upper ? "0X" : "0x";
    }
    // The octal mark is a leading digit rather than a prefix, added only when no zero is there
    // yet: 8 gives "010", while 0 stays "0". The empty body of "%#.0o" with 0 also becomes "0".
    if (spec.alternate && base == 8 && (body.empty() || body.front() != '0')) {
        body.insert(body.begin(), '0');
    }
    Emit(out, spec, prefix, body, spec.precision < 0);
}

// Keeps codes below 0x100 as a single byte and replaces larger ones with '?', so each wide
// character yields exactly one output character and widths still line up.
char NarrowChar(wint_t c) {
    return c < 0x100 ? static_cast<char>(c) : '?';
}

void FormatChar(Output& out, const Spec& spec, va_list* args) {
    const char c = spec.length == Length::kLong
                       ? NarrowChar(static_cast<wint_t>(va_arg(*args, wint_t)))
                       : static_cast<char>(va_arg(*args, int));
    // The view has an explicit length of 1, so a zero character is written and counted like any
    // other instead of ending the text.
    Emit(out, spec, "", std::string_view(&c, 1), false);
}

void FormatString(Output& out, const Spec& spec, va_list* args) {
    const size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
    std::string text;
    if (spec.length == Length::kLong) {
        const auto* wide = va_arg(*args, const wchar_t*);
        if (wide == nullptr) {
            text = kNullString;
        }
        // The limit is tested before the element is read, so a wide array without a terminator is
        // not read past its precision.
        for (size_t i = 0; wide != nullptr && i < limit && wide[i] != L'\0'; ++i) {
            text.push_back(NarrowChar(static_cast<wint_t>(wide[i])));
        }
    } else {
        const char* narrow = va_arg(*args, const char*);
        // Only `limit` characters are read: a precision allows an unterminated array.
        text = narrow == nullptr ? std::string(kNullString)
                                 : std::string(narrow, strnlen(narrow, limit));
    }
    // Matters for the null text, which was set without regard to the precision: "%.3s" with a null
    // pointer gives "(nu".
    if (text.size() > limit) {
        text.resize(limit);
    }
    Emit(out, spec, "", text, false);
}

// Prints a fixed number of upper-case digits with no "0x", padded with spaces only. Flags other
// than '-' and any precision in the format have no effect.
void FormatPointer(Output& out, const Spec& spec, va_list* args) {
    const auto value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
    Emit(out, spec, "", Digits(value, 16, true, kPointerDigits), false);
}

// Rebuilds the conversion as a format for snprintf, with width and precision passed through "*.*".
// A precision of -1 can go through as it is, because C treats a negative one as not given. Width
// and precision are capped, and snprintf cuts at the size of the local array whatever the value.
// Padding is done there, so the result bypasses Emit.
void FormatFloat(Output& out, const Spec& spec, va_list* args) {
    std::string format = "%";
    format += spec.left ? "-" : "";
    format += spec.zero ? "0" : "";
    format += spec.alternate ? "#" : "";
    format += spec.plus ? "+" : "";
    format += spec.space ? " " : "";
    format += "*.*";
    format += spec.length == Length::kLongDouble ? "L" : "";
    format += spec.conversion;
    const int width = std::min(spec.width, kMaxFloatWidth);
    const int precision = std::min(spec.precision, kMaxFloatPrecision);
    char text[kMaxFloatWidth + kMaxFloatPrecision + 512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (spec.length == Length::kLongDouble) {
        std::snprintf(text, sizeof text, format.c_str(), width, precision,
                      va_arg(*args, long double));
    } else {
        std::snprintf(text, sizeof text, format.c_str(), width, precision, va_arg(*args, double));
    }
#pragma GCC diagnostic pop
    out.Append(text);
}

// Reads a width or precision: digits, or '*' taking an int argument.
int Count(const char*& p, va_list* args) {
    // May return a negative number, which only this form can produce; ParseSpec gives it a
    // meaning.
    if (*p == '*') {
        ++p;
        return va_arg(*args, int);
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Holding the value at INT32_MAX on each step keeps the next multiplication within long
        // long, however many digits follow. No digits at all gives 0, so "%.f" means precision 0.
        value = std::min<long long>(value * 10 + (*p - '0'), INT32_MAX);
    }
    return static_cast<int>(value);
}

// Takes flags in any order and number. It must run before the width is read, so that in "%08d" the
// '0' becomes a flag and only the 8 is the width.
void ParseFlags(const char*& p, Spec& spec) {
    for (;; ++p) {
        switch (*p) {
            case '-':
                spec.left = true;
                break;
            case '0':
                spec.zero = true;
                break;
            case '#':
                spec.alternate = true;
                break;
            case '+':
                spec.plus = true;
                break;
            case ' ':
                spec.space = true;
                break;
            default:
                return;
        }
    }
}

void ParseLength(const char*& p, Spec& spec) {
    switch (*p) {
        case 'h':
            // Looking at p[1] stays inside the string: *p is a letter here, so at worst p[1] is
            // the terminator.
            spec.length = p[1] == 'h' ? Length::kChar : Length::kShort;
            p += p[1] == 'h' ? 2 : 1;
            break;
        case 'l':
            spec.length = p[1] == 'l' ? Length::kLongLong : Length::kLong;
            p += p[1] == 'l' ? 2 : 1;
            break;
        case 'j':
            spec.length = Length::kMax;
            ++p;
            break;
        case 'z':
            spec.length = Length::kSize;
            ++p;
            break;
        case 't':
            spec.length = Length::kPtrDiff;
            ++p;
            break;
        case 'L':
            spec.length = Length::kLongDouble;
            ++p;
            break;
        default:
            break;
    }
}

// Reads one conversion after its '%'; false at the end of the format.
bool ParseSpec(const char*& p, Spec& spec, va_list* args) {
    ParseFlags(p, spec);
    spec.width = Count(p, args);
    // A negative '*' width means left alignment with its absolute value: -6 acts like "%-6".
    // INT32_MIN cannot be negated in an int, so it becomes INT32_MAX.
    if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT32_MIN ? INT32_MAX : -spec.width;
    }
    if (*p == '.') {
        ++p;
        // Any negative '*' precision counts as none given, so -7 becomes -1, the value the
        // formatters test for.
        spec.precision = std::max(Count(p, args), -1);
    }
    ParseLength(p, spec);
    // p is left on the conversion letter, not after it; the loop in Format takes that last step.
    spec.conversion = *p;
    return spec.conversion != '\0';
}

void FormatOne(Output& out, const Spec& spec, va_list* args) {
    switch (spec.conversion) {
        case 'd':
        case 'i':
            FormatSigned(out, spec, args);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            FormatUnsigned(out, spec, args);
            break;
        case 'c':
            FormatChar(out, spec, args);
            break;
        case 's':
            FormatString(out, spec, args);
            break;
        case 'p':
            FormatPointer(out, spec, args);
            break;
        // The pointer is still taken from the list, so that later conversions read their own
        // arguments.
        case 'n':
            (void)va_arg(*args, void*);
            break;  // nothing is written through it
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            FormatFloat(out, spec, args);
            break;
        default:
            // Takes no argument for the letter itself and ignores the flags, width and precision
            // parsed before it.
            out.Put(spec.conversion);
            break;  // "%%", and unknown letters as themselves
    }
}

// Copies plain text and hands each '%' to ParseSpec and FormatOne. It returns the number of
// characters stored, not the length the whole text would have had: 12345 through "%d" into 4 bytes
// leaves "123" and returns 3. A null format gives an empty text; a null buffer or zero capacity
// returns 0 with nothing written.
int Format(char* buffer, size_t capacity, const char* format, va_list* args) {
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    Output out(buffer, capacity);
    // A full buffer ends the loop, so any arguments left over are not read.
    for (const char* p = format != nullptr ? format : ""; *p != '\0' && !out.Full(); ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        ++p;
        Spec spec;
        if (!ParseSpec(p, spec, args)) {
            // The format ended inside a conversion. Leaving here also skips the loop's ++p, which
            // would step past the terminator.
            break;
        }
        FormatOne(out, spec, args);
    }
    return out.Finish();
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

int wvsnprintfA(char* buffer, size_t capacity, const char* format, va_list args) {
    va_list copy;
    // Where va_list is an array type, a parameter of that type is really a pointer, and its
    // address is not a va_list*. The local copy has the true type, so its address can be passed
    // down.
    va_copy(copy, args);
    const int length = kdx::kernel::Format(buffer, capacity, format, &copy);
    va_end(copy);
    return length;
}

// The caller gives no size, so at most 1023 characters and the terminator are written. The buffer
// must have room for the text up to that bound.
int wvsprintfA(char* buffer, const char* format, va_list args) {
    return wvsnprintfA(buffer, kdx::kernel::kPlatformFormatBuffer, format, args);
}

int wsprintfA(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = wvsprintfA(buffer, format, args);
    va_end(args);
    return length;
}

int wsnprintfA(char* buffer, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = wvsnprintfA(buffer, capacity, format, args);
    va_end(args);
    return length;
}

}  // namespace win32

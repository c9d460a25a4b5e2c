// The registry: read only, kept as text in "REGISTRY.INI" of the system folder.
//
// Each section names a key below HKEY_LOCAL_MACHINE (an optional
// "HKEY_LOCAL_MACHINE\" in front is ignored); each entry is one value:
//
//   [HARDWARE\DEVICEMAP\VIDEO]
//   "\Device\Video0"=sz:\Registry\Machine\System\CurrentControlSet\Services\corvane2\Device0
//   [SYSTEM\CurrentControlSet\Services\corvane2\Device0]
//   "LeftAdapterVisualXRes"=dword:1280
//   "Mask"=dword:0x00ff
//   "Blob"=hex:01,02,ff
//   @=sz:the key's unnamed value
//
// Key and value names ignore case. A key exists when a section names it or a key
// below it. A malformed value is missing; a missing file gives the registry of a
// plain one-screen display.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kdx/win32_kernel.h"
#include "kernel/ini_text.h"
#include "kernel/kernel_state.h"
#include "kernel/system_files.h"
#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

// Answers registry calls from text that is read and parsed afresh at each open and query, so an
// edit of the file shows at the next call. RegOpenKeyExA joins the parent's path and the subkey,
// normalises the result, checks that a section bears it out and stores it under a new handle.
// RegQueryValueExA turns the handle back into the path and searches the matching sections for the
// value. The table of open handles is the state that calls share, locked for each access; it holds
// paths, not values.
constexpr std::string_view kRegistryFile = "REGISTRY.INI";
// Used whole or not at all: a file that can be read replaces it and is not merged with it. In this
// text only the VIDEO key and its parents exist.
constexpr std::string_view kDefaultRegistry =
    "[HARDWARE\\DEVICEMAP\\VIDEO]\n"
    "\"\\Device\\Video0\"=sz:\\Registry\\Machine\\System\\CurrentControlSet\\Services\\vga\\"
    "Device0\n";
constexpr std::string_view kRootPrefixes[] = {"HKEY_LOCAL_MACHINE", "HKLM"};
constexpr char kKeySeparator = '\\';
constexpr std::string_view kStringTag = "sz:";
constexpr std::string_view kDwordTag = "dword:";
constexpr std::string_view kBinaryTag = "hex:";
constexpr char kUnnamedValue = '@';
constexpr win32::DWORD kDwordBytes = 4;
// Rights that would change the registry: it is read only.
constexpr win32::DWORD kWriteRights = 0x0002 /* KEY_SET_VALUE */ | 0x0004 /* KEY_CREATE_SUB_KEY */ |
                                      0x0020 /* KEY_CREATE_LINK */ | 0x00010000 /* DELETE */ |
                                      0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;
// Predefined keys (HKEY_CLASSES_ROOT and up) live at and above this value;
// handles of opened keys stay below it.
constexpr win32::HKEY kPredefinedKeys = 0x80000000u;

// The data is kept exactly as a caller receives it, so its length is the size reported.
struct RegistryValue {
    win32::DWORD type;
    std::vector<uint8_t> data;
};

std::string RegistryText() {
    if (auto text = ReadSettingsFile(SettingsFilePath(kRegistryFile))) {
        return std::move(*text);
    }
    return std::string(kDefaultRegistry);
}

// "HKEY_LOCAL_MACHINE\\A\\\\B\\" -> "a\\b": no root name, no empty parts, lower case.
std::string NormalizedKeyPath(std::string_view path) {
    std::string result;
    size_t at = 0;
    bool first = true;
    // Runs while at equals the size too, so an empty path or a trailing separator yields one last
    // empty part, which is skipped. For "A\B" the parts start at 0 and 2, then at becomes 4 and
    // the loop ends.
    while (at <= path.size()) {
        size_t end = path.find(kKeySeparator, at);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = Trim(path.substr(at, end - at));
        at = end + 1;
        // Skipped before first is cleared, so a root name behind leading separators is still
        // recognised. RegOpenKeyExA relies on this, as it puts a separator after an empty base
        // path.
        if (part.empty()) {
            continue;
        }
        const bool root =
            first && (EqualsNoCase(part, kRootPrefixes[0]) || EqualsNoCase(part, kRootPrefixes[1]));
        // Only the first non-empty part can be the root: "HKLM\HKLM\x" gives "hklm\x".
        first = false;
        if (root) {
            continue;
        }
        if (!result.empty()) {
            result += kKeySeparator;
        }
        result += Lowercase(part);
    }
    return result;
}

// Expects a normalised path. The empty path is the root, which exists even when the text has no
// sections.
bool KeyExists(const std::vector<IniLine>& lines, const std::string& path) {
    if (path.empty()) {
        return true;
    }
    for (const auto& line : lines) {
        if (line.kind != IniLineKind::kSection) {
            continue;
        }
        const std::string named = NormalizedKeyPath(line.name);
        // A section also proves the keys above it. The separator test keeps whole parts apart: for
        // path "a\b", "a\b\c" matches and "a\bc" does not.
        if (named == path ||
            (named.size() > path.size() && named.compare(0, path.size(), path) == 0 &&
             named[path.size()] == kKeySeparator)) {
            return true;
        }
    }
    return false;
}

// Leaves the value alone when the character is no hex digit; ParseDword uses it for decimal digits
// as well.
bool HexDigit(char c, uint8_t* value) {
    const char folded = FoldCase(c);
    if (folded >= '0' && folded <= '9') {
        *value = static_cast<uint8_t>(folded - '0');
        return true;
    }
    if (folded >= 'a' && folded <= 'f') {
        *value = static_cast<uint8_t>(folded - 'a' + 10);
        return true;
    }
    return false;
}

// Decimal, or hexadecimal after "0x"; the whole text must be a number below 2^32.
std::optional<win32::DWORD> ParseDword(std::string_view text) {
    unsigned base = 10;
    // A bare "0x" is too short for this branch and is then refused as decimal at its 'x'.
    if (text.size() > 2 && text[0] == '0' && FoldCase(text[1]) == 'x') {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        uint8_t digit = 0;
        // The base test refuses letters in decimal text, such as "12a".
        if (!HexDigit(c, &digit) || digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Tested after each digit, so the value stays below 2^32 before the next step and the
        // 64-bit arithmetic cannot overflow. "4294967295" passes; "4294967296" fails at its last
        // digit.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<win32::DWORD>(value);
}

// Bytes of one or two hex digits, separated by commas or blanks.
std::optional<std::vector<uint8_t>> ParseBytes(std::string_view text) {
    // Digits pair up greedily, so separators may be left out: "1,02ff" gives 01 02 ff, and "abc"
    // gives ab 0c. One foreign character refuses the whole value, while empty text is a valid
    // value of no bytes.
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ',' || IsBlank(text[at])) {
            ++at;
            continue;
        }
        uint8_t high = 0;
        uint8_t low = 0;
        if (!HexDigit(text[at], &high)) {
            return std::nullopt;
        }
        ++at;
        if (at < text.size() && HexDigit(text[at], &low)) {
            bytes.push_back(static_cast<uint8_t>(high << 4 | low));
            ++at;
        } else {
            bytes.push_back(high);
        }
    }
    return bytes;
}

std::string_view Unquoted(std::string_view text) {
    // The length test keeps a lone quote from serving as both ends. Just the outer pair goes, and
    // escapes are not interpreted.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

RegistryValue StringValue(std::string_view text) {
    RegistryValue value{win32::REG_SZ, {text.begin(), text.end()}};
    // The terminator is part of the data and counts in the reported size: "ab" takes 3 bytes.
    value.data.push_back(0);
    return value;
}

std::optional<RegistryValue> ParseValue(std::string_view text) {
    // Quotes are tested before the tags, so a quoted "dword:5" is a string. Text with neither
    // quotes nor a known tag is malformed. The substr calls below clamp to shorter text, which
    // then simply fails to match.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return StringValue(Unquoted(text));
    }
    if (EqualsNoCase(text.substr(0, kStringTag.size()), kStringTag)) {
        // Trimmed first and unquoted second, so blanks inside the quotes survive.
        return StringValue(Unquoted(Trim(text.substr(kStringTag.size()))));
    }
    if (EqualsNoCase(text.substr(0, kDwordTag.size()), kDwordTag)) {
        const auto number = ParseDword(Trim(text.substr(kDwordTag.size())));
        if (!number) {
            return std::nullopt;
        }
        RegistryValue value{win32::REG_DWORD, std::vector<uint8_t>(kDwordBytes)};
        for (win32::DWORD i = 0; i < kDwordBytes; ++i) {
            // Lowest byte first, whatever the host's order: 1280 is 0x500 and gives 00 05 00 00.
            value.data[i] = static_cast<uint8_t>(*number >> (8 * i));
        }
        return value;
    }
    if (EqualsNoCase(text.substr(0, kBinaryTag.size()), kBinaryTag)) {
        auto bytes = ParseBytes(text.substr(kBinaryTag.size()));
        if (!bytes) {
            return std::nullopt;
        }
        return RegistryValue{win32::REG_BINARY, std::move(*bytes)};
    }
    return std::nullopt;
}

// Both members are views into the line's text, which must outlive them.
struct ValueLine {
    std::string_view name;
    std::string_view value;
};

// `"name"=value`, `@=value` (the unnamed value) or `name=value`.
std::optional<ValueLine> SplitValueLine(std::string_view content) {
    std::string_view name;
    std::string_view rest;
    if (!content.empty() && content.front() == '"') {
        // A quoted name may hold '=', since the split is at the closing quote; it cannot hold a
        // quote itself.
        const size_t close = content.find('"', 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        name = content.substr(1, close - 1);
        rest = Trim(content.substr(close + 1));
    } else if (!content.empty() && content.front() == kUnnamedValue) {
        // The name stays empty, which stands for the unnamed value.
        rest = Trim(content.substr(1));
    } else {
        const size_t separator = content.find('=');
        if (separator == std::string_view::npos) {
            return std::nullopt;
        }
        name = Trim(content.substr(0, separator));
        // Keeps the '=' so that one test below serves all three forms. It also refuses other text
        // between a quoted name and its '='.
        rest = content.substr(separator);
    }
    if (rest.empty() || rest.front() != '=') {
        return std::nullopt;
    }
    return ValueLine{name, Trim(rest.substr(1))};
}

// The first well-formed value of that name in a section naming the key.
std::optional<RegistryValue> FindValue(const std::vector<IniLine>& lines, const std::string& path,
                                       std::string_view name) {
    // Several sections may name one key, for instance with and without the root name; they are
    // searched in file order as if they were one.
    for (size_t header = 0; header < lines.size(); ++header) {
        if (lines[header].kind != IniLineKind::kSection ||
            NormalizedKeyPath(lines[header].name) != path) {
            continue;
        }
        const size_t end = SectionEnd(lines, header);
        for (size_t i = header + 1; i < end; ++i) {
            if (lines[i].kind != IniLineKind::kEntry) {
                continue;
            }
            const auto entry = SplitValueLine(lines[i].content);
            if (!entry || !EqualsNoCase(entry->name, name)) {
                continue;
            }
            // A malformed value does not end the search, so a later well-formed one of the same
            // name is found.
            if (auto value = ParseValue(entry->value)) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// The key path a handle stands for; nothing for a handle that is not open.
std::optional<std::string> KeyPathOf(RegistryHandleTable& table, win32::HKEY key) {
    // The root has no table entry and needs no lock. Other predefined keys are refused, because
    // AddOpenKey gives out no handle in their range.
    if (key == win32::HKEY_LOCAL_MACHINE) {
        return std::string();
    }
    std::lock_guard guard(table.lock);
    const auto found = table.openKeys.find(key);
    if (found == table.openKeys.end()) {
        return std::nullopt;
    }
    // Returned as a copy, since another thread may close the key once the lock is released.
    return found->second;
}

win32::HKEY AddOpenKey(RegistryHandleTable& table, std::string path) {
    std::lock_guard guard(table.lock);
    // Skips 0, the result of a failed open, and handles still in use. After 0x7FFFFFFF the counter
    // reaches the predefined range and goes back to 1, then steps on to the first free number.
    while (table.nextHandle == 0 || table.nextHandle >= kPredefinedKeys ||
           table.openKeys.count(table.nextHandle) != 0) {
        table.nextHandle = table.nextHandle >= kPredefinedKeys ? 1 : table.nextHandle + 1;
    }
    const win32::HKEY handle = table.nextHandle++;
    table.openKeys[handle] = std::move(path);
    return handle;
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, DWORD access, HKEY* result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = 0;
    auto& table = kdx::kernel::Kernel().registry;
    const auto base = kdx::kernel::KeyPathOf(table, key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    // Checked before the key is looked up, so asking for write rights is denied even for a key
    // that does not exist. The rights granted are not stored with the handle.
    if ((access & kdx::kernel::kWriteRights) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    // A null subkey leaves a trailing separator, which normalising drops; the same key is then
    // opened again under a handle of its own.
    const std::string path =
        kdx::kernel::NormalizedKeyPath(*base + "\\" + (subKey != nullptr ? subKey : ""));
    const std::string text = kdx::kernel::RegistryText();
    if (!kdx::kernel::KeyExists(kdx::kernel::ParseIniLines(text), path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = kdx::kernel::AddOpenKey(table, path);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    // This also ensures that a null dataSize further down means there is no data buffer to fill.
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto path = kdx::kernel::KeyPathOf(kdx::kernel::Kernel().registry, key);
    if (!path) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string text = kdx::kernel::RegistryText();
    const auto value = kdx::kernel::FindValue(kdx::kernel::ParseIniLines(text), *path,
                                              valueName != nullptr ? valueName : "");
    if (!value) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Set before the size is checked, so the caller learns the type even when the buffer is too
    // small.
    if (type != nullptr) {
        *type = value->type;
    }
    const auto needed = static_cast<DWORD>(value->data.size());
    if (dataSize == nullptr) {
        return ERROR_SUCCESS;
    }
    // The caller's room must be read before the needed size overwrites it. With room 2 for a
    // dword, the caller gets size 4, ERROR_MORE_DATA and an untouched buffer.
    const DWORD room = *dataSize;
    *dataSize = needed;
    if (data == nullptr) {
        return ERROR_SUCCESS;
    }
    if (room < needed) {
        return ERROR_MORE_DATA;
    }
    // An empty binary value may have a null data pointer, which memcpy does not allow even for
    // zero bytes.
    if (needed != 0) {
        std::memcpy(data, value->data.data(), needed);
    }
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // Closing the root changes nothing, and it remains usable.
    if (key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    auto& table = kdx::kernel::Kernel().registry;
    std::lock_guard guard(table.lock);
    // A second close of the same handle finds no entry and fails. Keys opened below this one stay
    // open, as each handle holds its full path.
    return table.openKeys.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace win32

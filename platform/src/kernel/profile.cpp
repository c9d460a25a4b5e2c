// Settings: GetPrivateProfileStringA and its kin over INI files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kdx/win32_kernel.h"
#include "kernel/ini_text.h"
#include "kernel/system_files.h"
#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

using win32::DWORD;
using win32::UINT;

// The file the profile functions use when given none, as on the platform.
constexpr std::string_view kDefaultProfileFile = "WIN.INI";

struct ProfileFile {
    std::string path;
    std::string text;
    bool complete = true;  // false when the file is larger than a settings file may be
    bool exists = false;
};

ProfileFile ReadProfile(const char* fileName) {
    ProfileFile file;
    file.path =
        SettingsFilePath(fileName != nullptr ? std::string_view(fileName) : kDefaultProfileFile);
    if (auto text = ReadSettingsFile(file.path, &file.complete)) {
        file.text = std::move(*text);
        file.exists = true;
    }
    return file;
}

// A value written in matching quotes is given without them.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

void AddUnique(std::vector<std::string_view>& names, std::string_view name) {
    for (const auto known : names) {
        if (EqualsNoCase(known, name)) {
            return;
        }
    }
    names.push_back(name);
}

std::vector<std::string_view> SectionNames(const std::vector<IniLine>& lines) {
    std::vector<std::string_view> names;
    for (const auto& line : lines) {
        if (line.kind == IniLineKind::kSection) {
            AddUnique(names, line.name);
        }
    }
    return names;
}

std::vector<std::string_view> KeyNames(const std::vector<IniLine>& lines,
                                       std::string_view section) {
    std::vector<std::string_view> names;
    const auto header = FindSection(lines, section);
    if (!header) {
        return names;
    }
    const size_t end = SectionEnd(lines, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        if (lines[i].kind == IniLineKind::kEntry) {
            AddUnique(names, lines[i].name);
        }
    }
    return names;
}

// A list of names, each terminated, and one more terminator after the last.
// When it does not fit, as many characters as fit are kept and the buffer ends
// in two terminators; the answer is then size - 2, as on the platform.
DWORD CopyNameList(const std::vector<std::string_view>& names, char* buffer, size_t size) {
    std::string list;
    for (const auto name : names) {
        list.append(name);
        list.push_back('\0');
    }
    if (list.size() + 1 <= size) {
        list.copy(buffer, list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    list.copy(buffer, size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return static_cast<DWORD>(size - 2);
}

// Optional sign, then the decimal digits that follow; no digits gives 0. The
// value wraps modulo 2^32 as the platform's conversion does.
UINT ParseProfileInt(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    UINT value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10u + static_cast<UINT>(text[at] - '0');
    }
    return negative ? 0u - value : value;
}

std::string LineEnding(std::string_view text) {
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

// Names and values that would break the file's line structure are refused.
bool Writable(std::string_view text, bool isSection) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    return !isSection || text.find(']') == std::string_view::npos;
}

bool WritableKey(std::string_view key) {
    return Writable(key, false) && key.find('=') == std::string_view::npos && !Trim(key).empty() &&
           Trim(key).front() != '[' && Trim(key).front() != ';';
}

std::string Splice(std::string_view text, size_t from, size_t to, std::string_view insert) {
    std::string result(text.substr(0, from));
    result.append(insert);
    result.append(text.substr(to));
    return result;
}

std::string EntryLine(std::string_view key, std::string_view value, std::string_view eol) {
    std::string line(Trim(key));
    line += '=';
    line += value;
    line += eol;
    return line;
}

// The new text of the file, or nothing when there is nothing to change.
std::optional<std::string> EditedProfile(std::string_view text, std::string_view section,
                                         const char* key, const char* value) {
    const auto lines = ParseIniLines(text);
    const std::string eol = LineEnding(text);
    const auto header = FindSection(lines, section);
    if (!header) {
        if (key == nullptr || value == nullptr) {
            return std::nullopt;
        }
        std::string result(text);
        if (!result.empty() && result.back() != '\n') {
            result += eol;
        }
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on
        // "literal" + std::string temporaries here, a known false positive.
        result += '[';
        result += section;
        result += ']';
        result += eol;
        result += EntryLine(key, value, eol);
        return result;
    }
    const size_t end = SectionEnd(lines, *header);
    if (key == nullptr) {
        const size_t to = end < lines.size() ? lines[end].begin : text.size();
        return Splice(text, lines[*header].begin, to, "");
    }
    const auto entry = FindEntry(lines, *header, key);
    if (value == nullptr) {
        if (!entry) {
            return std::nullopt;
        }
        return Splice(text, lines[*entry].begin, lines[*entry].next, "");
    }
    if (entry) {
        return Splice(text, lines[*entry].begin, lines[*entry].next, EntryLine(key, value, eol));
    }
    // A new key goes after the section's last non-blank line, so that blank
    // lines before the next section stay where they are.
    size_t last = *header;
    for (size_t i = *header + 1; i < end; ++i) {
        if (lines[i].kind != IniLineKind::kBlank) {
            last = i;
        }
    }
    const size_t at = lines[last].next;
    const bool terminated = at > 0 && text[at - 1] == '\n';
    return Splice(text, at, at, (terminated ? "" : eol) + EntryLine(key, value, eol));
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const auto file = kdx::kernel::ReadProfile(fileName);
    const auto lines = kdx::kernel::ParseIniLines(file.text);
    if (section == nullptr) {
        return kdx::kernel::CopyNameList(kdx::kernel::SectionNames(lines), buffer, size);
    }
    if (key == nullptr) {
        return kdx::kernel::CopyNameList(kdx::kernel::KeyNames(lines, section), buffer, size);
    }
    const auto value = kdx::kernel::FindIniValue(lines, section, key);
    // The default loses its trailing blanks, as on the platform.
    const std::string_view answer =
        value ? kdx::kernel::Unquoted(*value)
              : kdx::kernel::TrimEnd(defaultValue != nullptr ? defaultValue : "");
    return static_cast<DWORD>(kdx::kernel::CopyTerminated(answer, buffer, size));
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue,
                           const char* fileName) {
    const auto fallback = static_cast<UINT>(defaultValue);
    if (section == nullptr || key == nullptr) {
        return fallback;
    }
    const auto file = kdx::kernel::ReadProfile(fileName);
    const auto value =
        kdx::kernel::FindIniValue(kdx::kernel::ParseIniLines(file.text), section, key);
    if (!value || value->empty()) {
        return fallback;
    }
    return kdx::kernel::ParseProfileInt(kdx::kernel::Unquoted(*value));
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
    if (section == nullptr || !kdx::kernel::Writable(section, true) ||
        kdx::kernel::Trim(section).empty() || (key != nullptr && !kdx::kernel::WritableKey(key)) ||
        (value != nullptr && !kdx::kernel::Writable(value, false))) {
        return FALSE;
    }
    const auto file = kdx::kernel::ReadProfile(fileName);
    if (!file.complete) {
        return FALSE;  // rewriting would lose what lies past the readable part
    }
    const auto edited =
        kdx::kernel::EditedProfile(file.text, kdx::kernel::Trim(section), key, value);
    if (!edited) {
        return TRUE;
    }
    const bool inSystemFolder = fileName == nullptr || !kdx::kernel::HasDirectoryPart(fileName);
    return kdx::kernel::WriteSettingsFile(file.path, *edited, inSystemFolder) ? TRUE : FALSE;
}

}  // namespace win32

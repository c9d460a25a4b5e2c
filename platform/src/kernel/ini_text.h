// Reading the lines of an INI-style text: sections, "name=value" entries,
// ';' comments. The text is untrusted: every byte sequence parses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kdx::kernel {

enum class IniLineKind {
    kBlank,
    kComment,        // first non-blank character ';'
    kSection,        // "[name]" (text after the ']' is ignored)
    kBrokenSection,  // '[' without ']': ends the section before it, names none
    kEntry,          // "name = value"
    kOther,          // anything else (no '='): ignored
};

struct IniLine {
    IniLineKind kind;
    std::string_view content;  // the line without its terminator, blanks trimmed
    std::string_view name;     // section or entry name, trimmed
    std::string_view value;    // entry value, trimmed
    size_t begin;              // offset of the line in the text
    size_t next;               // offset of the line after it (text size for the last)
};

// Lines end at "\n"; a "\r" before it is trimmed with the other blanks.
std::vector<IniLine> ParseIniLines(std::string_view text);

// Index of the first section named `section` (case ignored), if any.
std::optional<size_t> FindSection(const std::vector<IniLine>& lines, std::string_view section);
// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const std::vector<IniLine>& lines, size_t header);
// Index of the first entry named `key` (case ignored) within the section at `header`.
std::optional<size_t> FindEntry(const std::vector<IniLine>& lines, size_t header,
                                std::string_view key);

// The value of `key` in the first section named `section`: first match wins.
std::optional<std::string_view> FindIniValue(const std::vector<IniLine>& lines,
                                             std::string_view section, std::string_view key);

}  // namespace kdx::kernel

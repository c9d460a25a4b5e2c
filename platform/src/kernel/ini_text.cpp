/*
 * Splits an INI-style text into classified lines and looks values up in them by section and key.
 * ParseIniLines runs first, and the finders then work on its result by index. The lines hold views
 * into the text, so the text must outlive them and stay unchanged.
 */
#include "kernel/ini_text.h"

#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

constexpr char kCommentMark = ';';
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kValueSeparator = '=';

// Goes by the first character of the trimmed line, so a ';' or '[' decides before any '=' is
// looked for: ";a=1" is a comment, not an entry.
IniLine ClassifyLine(std::string_view content, size_t begin, size_t next) {
    IniLine line{IniLineKind::kBlank, content, {}, {}, begin, next};
    if (content.empty()) {
        return line;
    }
    if (content.front() == kCommentMark) {
        line.kind = IniLineKind::kComment;
        return line;
    }
    if (content.front() == kSectionOpen) {
        const size_t close = content.find(kSectionClose);
        if (close == std::string_view::npos) {
            line.kind = IniLineKind::kBrokenSection;
            return line;
        }
        line.kind = IniLineKind::kSection;
        // For "[ab]" the bracket is at 3, so 2 characters are taken from offset 1. "[]" gives an
        // empty name.
        line.name = Trim(content.substr(1, close - 1));
        return line;
    }
    // Splits at the first '=', so "a=b=c" has the name "a" and the value "b=c".
    const size_t separator = content.find(kValueSeparator);
    if (separator == std::string_view::npos) {
        line.kind = IniLineKind::kOther;
        return line;
    }
    line.kind = IniLineKind::kEntry;
    line.name = Trim(content.substr(0, separator));
    line.value = Trim(content.substr(separator + 1));
    return line;
}

bool EndsSection(const IniLine& line) {
    return line.kind == IniLineKind::kSection || line.kind == IniLineKind::kBrokenSection;
}

}  // namespace

std::vector<IniLine> ParseIniLines(std::string_view text) {
    std::vector<IniLine> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t newline = text.find('\n', begin);
        const size_t end = newline == std::string_view::npos ? text.size() : newline;
        // Lies past begin in either case, so the loop always advances. "a=1\nb" gives offsets 0 to
        // 4 and 4 to 5; a final newline adds no blank line.
        const size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        lines.push_back(ClassifyLine(Trim(text.substr(begin, end - begin)), begin, next));
        begin = next;
    }
    return lines;
}

std::optional<size_t> FindSection(const std::vector<IniLine>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == IniLineKind::kSection && EqualsNoCase(lines[i].name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

size_t SectionEnd(const std::vector<IniLine>& lines, size_t header) {
    // Starts after the header, which would otherwise end its own section at once.
    size_t i = header + 1;
    while (i < lines.size() && !EndsSection(lines[i])) {
        ++i;
    }
    return i;
}

std::optional<size_t> FindEntry(const std::vector<IniLine>& lines, size_t header,
                                std::string_view key) {
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == IniLineKind::kEntry && EqualsNoCase(lines[i].name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> FindIniValue(const std::vector<IniLine>& lines,
                                             std::string_view section, std::string_view key) {
    const auto header = FindSection(lines, section);
    if (!header) {
        return std::nullopt;
    }
    // Only the first matching section is searched; a key found only in a later section of the same
    // name is not returned.
    const auto entry = FindEntry(lines, *header, key);
    if (!entry) {
        return std::nullopt;
    }
    return lines[*entry].value;
}

}  // namespace kdx::kernel

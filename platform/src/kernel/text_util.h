// Small text helpers of the kernel services: ASCII case folding and trimming.
#pragma once

#include <string>
#include <string_view>

namespace kdx::kernel {

char FoldCase(char c);
std::string Lowercase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
bool ContainsNoCase(std::string_view text, std::string_view part);
bool IsBlank(char c);
std::string_view Trim(std::string_view text);
std::string_view TrimEnd(std::string_view text);

// Copies `text` into a caller's buffer of `capacity` bytes, truncated to
// capacity - 1 and always terminated (nothing is written for capacity 0).
// Answers the characters copied, terminator not counted.
size_t CopyTerminated(std::string_view text, char* buffer, size_t capacity);

}  // namespace kdx::kernel

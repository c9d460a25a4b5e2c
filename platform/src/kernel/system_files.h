// The system folder and the files the kernel services read from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kdx::kernel {

// Settings files are untrusted input: anything past this size is ignored,
// and a file this large is never rewritten.
constexpr size_t kMaxSettingsFileBytes = 8u << 20;

// KDX_SYSTEM_DIR, else "./system" (relative to the current directory), read afresh
// at every call.
std::string SystemFolder();

// The file `name` of `folder`: the exact name when it exists, else an entry whose
// name matches it without regard to case, else the exact name (for creation).
std::string ResolveInFolder(const std::string& folder, std::string_view name);

bool HasDirectoryPart(std::string_view name);

// A file name as the settings functions take it: a name without a directory
// part names a file of the system folder.
std::string SettingsFilePath(std::string_view fileName);

// The bytes of a regular file, at most kMaxSettingsFileBytes; nothing when the
// file is missing, unreadable or not a regular file. `complete` tells whether
// the whole file was read.
std::optional<std::string> ReadSettingsFile(const std::string& path, bool* complete = nullptr);

// Replaces the file by `contents` (written beside it, then renamed over it).
// With `createFolder`, a missing folder of the file is created first (used for
// the system folder, which need not exist before the first setting is written).
bool WriteSettingsFile(const std::string& path, std::string_view contents, bool createFolder);

}  // namespace kdx::kernel

/*
 * Turns a file name into a path under the system folder and moves whole settings files between
 * disk and memory. SettingsFilePath passes a name with a slash through unchanged and resolves a
 * bare name in the folder; the result can then go to ReadSettingsFile or WriteSettingsFile, which
 * do no lookup of their own. No state is kept between calls, so a call works from the environment
 * and disk as they are at that moment.
 */
#include "kernel/system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

constexpr const char* kSystemFolderVariable = "KDX_SYSTEM_DIR";
constexpr const char* kDefaultSystemFolder = "./system";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    std::string path = folder;
    if (path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/", so the result is not empty.
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates `folder` and the folders above it that are missing.
bool MakeFolders(const std::string& folder) {
    if (folder.empty() || Exists(folder)) {
        return true;
    }
    const std::string parent = ParentFolder(folder);
    // mkdir makes one level at a time, so the parent comes first. "." and "/" are their own
    // parents, and the comparison ends the recursion there.
    if (parent != folder && !MakeFolders(parent)) {
        return false;
    }
    // Another process may create the folder after the Exists test, so EEXIST counts as success.
    return mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST;
}

}  // namespace

std::string SystemFolder() {
    const char* value = std::getenv(kSystemFolderVariable);
    // A variable that is set but empty counts as unset.
    return (value != nullptr && value[0] != '\0') ? std::string(value)
                                                  : std::string(kDefaultSystemFolder);
}

std::string ResolveInFolder(const std::string& folder, std::string_view name) {
    const std::string exact = JoinPath(folder, name);
    if (Exists(exact)) {
        return exact;
    }
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (dir) {
        // The first match in readdir order wins, and that order is unspecified when several
        // entries differ only in case.
        while (const dirent* entry = readdir(dir.get())) {
            if (EqualsNoCase(entry->d_name, name)) {
                return JoinPath(folder, entry->d_name);
            }
        }
    }
    return exact;
}

bool HasDirectoryPart(std::string_view name) {
    return name.find('/') != std::string_view::npos;
}

std::string SettingsFilePath(std::string_view fileName) {
    if (HasDirectoryPart(fileName)) {
        return std::string(fileName);
    }
    return ResolveInFolder(SystemFolder(), fileName);
}

std::optional<std::string> ReadSettingsFile(const std::string& path, bool* complete) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    FileHandle file(fdopen(fd, "rb"));
    if (!file) {
        // The descriptor is still ours when fdopen fails; after success FileHandle closes it on
        // every return.
        close(fd);
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    while (bytes.size() < kMaxSettingsFileBytes &&
           (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.append(chunk, got);
    }
    // A read error leaves the end-of-file mark unset, so the bytes read so far are returned as
    // incomplete. A file of exactly the limit is incomplete too, since the loop stops before a
    // read meets its end.
    bool whole = bytes.size() <= kMaxSettingsFileBytes && std::feof(file.get()) != 0;
    if (bytes.size() > kMaxSettingsFileBytes) {
        bytes.resize(kMaxSettingsFileBytes);
        whole = false;
    }
    if (complete != nullptr) {
        *complete = whole;
    }
    return bytes;
}

bool WriteSettingsFile(const std::string& path, std::string_view contents, bool createFolder) {
    if (createFolder && !MakeFolders(ParentFolder(path))) {
        return false;
    }
    // Sharing the target's folder keeps the rename within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file for its owner alone; this lets others read it.
    fchmod(fd, kFileMode);
    size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    const bool ok = close(fd) == 0 && written == contents.size();
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kdx::kernel

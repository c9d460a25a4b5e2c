/*
 * Supplies module folders and captured log text to the binding tests. Folder paths come from
 * environment variables or built-in defaults; ScopedModuleDir changes the module variable for its
 * lifetime, while RealModuleDir keeps answering with the path it read first. Both log functions
 * read through ReadLog, and TestModuleEvents then picks out the test modules' lines.
 */
#include "test_folders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "kdx/host.h"

namespace bindingtest {
namespace {

constexpr const char* kModuleDirVariable = "KDX_MODULE_DIR";
constexpr const char* kTestModuleDirVariable = "KDX_TEST_MODULE_DIR";
constexpr const char* kEventPrefix = "test module ";

// The environment names the folders; the build's own folders stand in when the
// test runs without it.
std::filesystem::path DirFromEnvironment(const char* variable, const char* builtIn) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return (value != nullptr && *value != '\0') ? value : builtIn;
}

constexpr size_t kLogCapacity = 64 * 1024;

// The tests clear the logs before each case, so what one case writes fits.
template <typename Reader>
std::string ReadLog(Reader reader) {
    std::string text(kLogCapacity, '\0');
    const size_t length = reader(text.data(), text.size());
    // Clamped in case the reader reports more than the buffer holds: 70000 becomes 65535.
    // Returning through c_str() then ends the text at the first NUL.
    text.resize(std::min(length, text.size() - 1));
    return text.c_str();
}

}  // namespace

std::filesystem::path RealModuleDir() {
    // Read once, on the first call, so later changes to the variable don't show here.
    static const std::filesystem::path dir =
        DirFromEnvironment(kModuleDirVariable, KDX_BUILT_MODULE_DIR);
    return dir;
}

std::filesystem::path TestModuleDir() {
    return DirFromEnvironment(kTestModuleDirVariable, KDX_BUILT_TEST_MODULE_DIR);
}

ScopedModuleDir::ScopedModuleDir(const std::filesystem::path& dir) {
    RealModuleDir();  // remember the real directory before the first change
    const char* previous = std::getenv(kModuleDirVariable);
    hadPrevious_ = previous != nullptr;
    // Copied, because setenv may invalidate the pointer getenv returned. The flag keeps an unset
    // variable distinct from an empty one, so the destructor can restore either.
    previous_ = hadPrevious_ ? previous : "";
    setenv(kModuleDirVariable, dir.c_str(), 1);
}

ScopedModuleDir::~ScopedModuleDir() {
    if (hadPrevious_) {
        setenv(kModuleDirVariable, previous_.c_str(), 1);
    } else {
        unsetenv(kModuleDirVariable);
    }
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kdx_binding_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    // mkdtemp replaced the X's in place, so pattern now holds the real name.
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor. Links
    // are removed themselves, not their targets.
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Link(const std::string& name, const std::filesystem::path& target) const {
    std::filesystem::create_symlink(target, path_ / name);
}

void TempFolder::Write(const std::string& name, const std::string& contents) const {
    std::FILE* file = std::fopen((path_ / name).c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + name);
    }
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
}

std::vector<std::string> TestModuleEvents() {
    std::istringstream log(ReadLog(kdx_host_debug_log));
    std::vector<std::string> events;
    for (std::string line; std::getline(log, line);) {
        const size_t at = line.find(kEventPrefix);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (at != std::string::npos) {
            // Drops the prefix and anything before it: "test module a/b: process attach" gives
            // "a/b: process attach".
            events.push_back(line.substr(at + std::string(kEventPrefix).size()));
        }
    }
    return events;
}

std::string MessageLog() {
    return ReadLog(kdx_host_message_log);
}

}  // namespace bindingtest

/*
 * Builds folders, swaps environment variables and reads files and host logs on behalf of the
 * tests. A folder path joins a base with the running test's name, and the folder is then emptied
 * and made again. FreshSystemDir also publishes its path in KDX_SYSTEM_DIR, while scratch folders
 * hang off the same path without touching the variable. ScopedEnv puts back what it replaced when
 * it goes out of scope.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kdx/host.h"

namespace kdx::test {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The folder the environment gave this program (or a default), made private to
// the running test, so that tests run side by side never share files.
std::string SystemDirName() {
    // Read once, because FreshSystemDir overwrites KDX_SYSTEM_DIR; reading it again would nest one
    // test's folder inside the last.
    static const std::string base = [] {
        const std::string configured = Env("KDX_SYSTEM_DIR");
        return configured.empty() ? std::string("platform_kernel_test.system") : configured;
    }();
    std::string test = "no_test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        test = std::string(info->test_suite_name()) + "." + info->name();
    }
    // Parameterized tests have slashes in their names, which would otherwise make extra folder
    // levels.
    std::replace(test.begin(), test.end(), '/', '_');
    return base + ".d/" + test;
}

std::string FreshDir(const std::string& path) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied at once, since the setenv below may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) {
        saved_ = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string TestModuleDir() {
    const std::string configured = Env("KDX_TEST_MODULE_DIR");
    return configured.empty() ? std::string(KDX_LDTEST_MODULE_DIR) : configured;
}

std::string FreshSystemDir() {
    const std::string dir = SystemDirName();
    setenv("KDX_SYSTEM_DIR", dir.c_str(), 1);
    return FreshDir(dir);
}

std::string FreshScratchDir(std::string_view name) {
    return FreshDir(SystemDirName() + ".scratch/" + std::string(name));
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DebugLog() {
    // The first call only asks for the length; the extra byte is for the terminator.
    std::vector<char> buffer(kdx_host_debug_log(nullptr, 0) + 1);
    kdx_host_debug_log(buffer.data(), buffer.size());
    return buffer.data();
}

std::string MessageLog() {
    std::vector<char> buffer(kdx_host_message_log(nullptr, 0) + 1);
    kdx_host_message_log(buffer.data(), buffer.size());
    return buffer.data();
}

// Overlapping matches count, as the search resumes one character on: "aa" is found twice in "aaa".
size_t CountOf(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace kdx::test

// Shared helpers of the kernel-service tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kdx::test {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

std::string TestModuleDir();
// The private system folder of this test program (KDX_SYSTEM_DIR), created empty.
std::string FreshSystemDir();
// A fresh empty folder beside the system folder.
std::string FreshScratchDir(std::string_view name);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

std::string DebugLog();
std::string MessageLog();
size_t CountOf(std::string_view text, std::string_view part);

}  // namespace kdx::test

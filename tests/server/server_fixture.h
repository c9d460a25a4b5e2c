// Shared set-up of the server tests: a private module folder holding the real
// server and the stand-ins, the server's exports bound by name through the
// platform loader, a host window whose procedure hands its messages to the
// server, and a builder for command batches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kdx/command_stream.h"
#include "kdx/host.h"
#include "kdx/win32.h"
#include "kdx/zt_serv.h"

namespace kdx::test {

// A temporary folder of links to module files, made the module directory for
// as long as it lives.
class ModuleFolder {
  public:
    ModuleFolder();
    ~ModuleFolder();
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

    // "zt_serv.so" from the built modules.
    void LinkBuiltModule(const std::string& file);
    // A test module: <test-module dir>/<subfolder>/<file>.
    void LinkTestModule(const std::string& subfolder, const std::string& file);
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string savedModuleDir_;
};

// The built modules' folder as the test run started.
std::string BuiltModuleDir();
std::string TestModuleDir();

struct ServerApi {
    void* module = nullptr;
    OpenZentarServerProc open = nullptr;
    CloseZentarServerProc close = nullptr;
    ConfigZentarServerProc config = nullptr;
    DispatchZentarEventProc dispatch = nullptr;
    ZentarServerWndProcProc wndProc = nullptr;
    ServerGetVersionInfoProc version = nullptr;

    bool Load();  // "zt_serv.dll" through the platform loader
    void Free();
};

// The stand-in library's controls.
struct SpyLib {
    void* module = nullptr;
    const char* (*log)() = nullptr;
    void (*clear)() = nullptr;
    void (*reset)() = nullptr;
    void (*set)(const char* name, int32_t value) = nullptr;

    bool Load();
    void Free();
    std::string Log() const { return log(); }
};

// Command records back to back, as the adapter writes them.
class Batch {
  public:
    // Appends a record with its header; answers its offset.
    size_t Add(int16_t code, int16_t length);
    void Word(size_t record, size_t offset, int16_t value) {
        stream::WriteI16(bytes_.data() + record + offset, 0, value);
    }
    int16_t Answer(size_t record, size_t offset) const {
        return stream::ReadI16(bytes_.data() + record + offset, 0);
    }
    uint8_t* Data() { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }
    int32_t Count() const { return count_; }

  private:
    std::vector<uint8_t> bytes_;
    int32_t count_ = 0;
};

// Lines of `log` that start with `prefix`, in order.
std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix);
// True when the lines `expected` appear in `log` in this order (others between).
bool InOrder(const std::string& log, const std::vector<std::string>& expected);
std::string DebugLog();

// The host window's procedure hands every message to the server; the messages
// are recorded.
struct HostWindow {
    uint16_t handle = 0;
    static std::vector<uint32_t>& Messages();
    // Called for every message before the server sees it (may be empty).
    static void (*&Hook())(uint32_t window, uint32_t message);

    bool Create(int width, int height);
    void Destroy();
};

// The server loaded over the stand-ins, with a host window.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Which stand-in of KDX_LIB the folder holds ("lib", "lib_nofonts", or "" for none).
    virtual std::string LibVariant() const { return "lib"; }

    ServerToken Open(int32_t key = kThunkOwnerKey) { return api_.open(key, window_.handle, 0); }
    // Opens an instance and binds it with a code-1 batch; the logs are cleared after.
    ServerToken OpenBound(int16_t mode = 0);
    int32_t Run(ServerToken token, Batch& batch) {
        return api_.dispatch(token, batch.Count(), batch.Data());
    }
    ServerConfig ReadConfig(ServerToken token);
    void ClearLogs();

    ModuleFolder folder_;
    ServerApi api_;
    SpyLib spy_;
    HostWindow window_;
};

}  // namespace kdx::test

/*
 * Builds the surroundings of a server test: a temporary folder of links to the chosen modules, the
 * server and the library spy loaded from there, and a window whose messages are recorded and
 * passed on to the server. KDX_MODULE_DIR points at the folder while a ModuleFolder lives, so
 * links must be made before anything is loaded. The window procedure is a plain function, so the
 * current server, the hook and the message list are shared by the whole process, and SetUp and
 * TearDown have to set and clear them in order. The log helpers turn recorded text into something
 * a test can compare.
 */
#include "server_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kdx::test {
namespace {

// Treats an empty variable like one that is not set. The value is returned as a copy, so a later
// setenv cannot change it.
std::string Environment(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// Taken once, before any test moves KDX_MODULE_DIR.
const std::string kBuiltModuleDir = Environment("KDX_MODULE_DIR", KDX_BUILT_MODULE_DIR);

// Gives null for an entry the module does not have; the Load methods check for that.
template <typename Proc>
Proc Bind(void* module, const char* name) {
    return reinterpret_cast<Proc>(kdx_host_get_proc(module, name));
}

void (*g_hook)(uint32_t, uint32_t) = nullptr;
ServerApi* g_server = nullptr;

// The order matters: the message is recorded first, then the hook runs, and only then does the
// server see it. A hook can thus act, even close an instance, before the server handles the
// message.
intptr_t ForwardToServer(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    HostWindow::Messages().push_back(message);
    if (g_hook != nullptr) {
        g_hook(window, message);
    }
    // Without a loaded server the window still needs an answer, so the default procedure gives it.
    if (g_server == nullptr || g_server->wndProc == nullptr) {
        return win32::DefWindowProcA(window, message, wParam, lParam);
    }
    return g_server->wndProc(window, message, wParam, lParam);
}

}  // namespace

std::string BuiltModuleDir() {
    return kBuiltModuleDir;
}
std::string TestModuleDir() {
    return Environment("KDX_TEST_MODULE_DIR", KDX_BUILT_TEST_MODULE_DIR);
}

// An unset variable is saved as an empty text, and the destructor puts it back as empty, which
// Environment reads as unset.
ModuleFolder::ModuleFolder() : savedModuleDir_(Environment("KDX_MODULE_DIR")) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kdx-server-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
    // pattern then holds the real name.
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
    setenv("KDX_MODULE_DIR", path_.c_str(), 1);
}

ModuleFolder::~ModuleFolder() {
    setenv("KDX_MODULE_DIR", savedModuleDir_.c_str(), 1);
    std::error_code ignored;
    // This overload reports errors through its argument instead of throwing, which a destructor
    // must not do. It removes the links themselves and not the modules they point to.
    std::filesystem::remove_all(path_, ignored);
}

void ModuleFolder::LinkBuiltModule(const std::string& file) {
    // A link can be made even if its target is absent, so a module that was not built is noticed
    // only when it is loaded.
    std::filesystem::create_symlink(kBuiltModuleDir + "/" + file, path_ + "/" + file);
}

void ModuleFolder::LinkTestModule(const std::string& subfolder, const std::string& file) {
    std::filesystem::create_symlink(TestModuleDir() + "/" + subfolder + "/" + file,
                                    path_ + "/" + file);
}

bool ServerApi::Load() {
    module = kdx_host_load_module("zt_serv.dll");
    if (module == nullptr) {
        return false;
    }
    open = Bind<OpenZentarServerProc>(module, "OpenZentarServer");
    close = Bind<CloseZentarServerProc>(module, "CloseZentarServer");
    config = Bind<ConfigZentarServerProc>(module, "ConfigZentarServer");
    dispatch = Bind<DispatchZentarEventProc>(module, "DispatchZentarEvent");
    wndProc = Bind<ZentarServerWndProcProc>(module, "ZentarServerWndProc");
    version = Bind<ServerGetVersionInfoProc>(module, "GetVersionInfo");
    // All six entries are required. On false the module stays loaded until Free is called.
    return open && close && config && dispatch && wndProc && version;
}

// May be called when nothing is loaded. The reset also drops the entry pointers, which would
// otherwise lead into unloaded code.
void ServerApi::Free() {
    if (module != nullptr) {
        kdx_host_free_module(module);
    }
    *this = ServerApi{};
}

bool SpyLib::Load() {
    // The same module name the server uses, so the log and the settings belong to the very copy
    // the server calls.
    module = kdx_host_load_module("kdx_lib.dll");
    if (module == nullptr) {
        return false;
    }
    log = Bind<const char* (*)()>(module, "SpyLib_Log");
    clear = Bind<void (*)()>(module, "SpyLib_Clear");
    reset = Bind<void (*)()>(module, "SpyLib_Reset");
    set = Bind<void (*)(const char*, int32_t)>(module, "SpyLib_Set");
    return log && clear && reset && set;
}

void SpyLib::Free() {
    if (module != nullptr) {
        kdx_host_free_module(module);
    }
    *this = SpyLib{};
}

// The length includes the header, which is written at the start of the record. The rest is zero
// until a field is set. After a first record of 6 bytes, the next Add returns 6.
size_t Batch::Add(int16_t code, int16_t length) {
    const size_t offset = bytes_.size();
    bytes_.resize(offset + static_cast<size_t>(length));
    stream::WriteHeader(bytes_.data() + offset, code, length);
    ++count_;
    return offset;
}

std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Compares whole lines and skips those that do not match: a log of A, X, B satisfies A, B but not
// B, A. A line expected twice must also be logged twice.
bool InOrder(const std::string& log, const std::vector<std::string>& expected) {
    std::istringstream in(log);
    size_t next = 0;
    for (std::string line; next < expected.size() && std::getline(in, line);) {
        if (line == expected[next]) {
            ++next;
        }
    }
    return next == expected.size();
}

std::string DebugLog() {
    std::string text(1 << 16, '\0');
    text.resize(kdx_host_debug_log(text.data(), text.size()));
    return text;
}

std::vector<uint32_t>& HostWindow::Messages() {
    static std::vector<uint32_t> messages;
    return messages;
}

// Returns a reference to the pointer, so a test can install its hook by assignment.
void (*&HostWindow::Hook())(uint32_t, uint32_t) {
    return g_hook;
}

bool HostWindow::Create(int width, int height) {
    handle = kdx_host_create_window(width, height, 0);
    // The list and the hook outlive a window, so what an earlier test left is dropped before the
    // new procedure is installed.
    Messages().clear();
    g_hook = nullptr;
    return handle != 0 && kdx_host_set_window_proc(handle, &ForwardToServer) == 0;
}

void HostWindow::Destroy() {
    if (handle != 0) {
        // Taken off first, so the messages sent during destruction reach neither the hook nor the
        // server.
        kdx_host_set_window_proc(handle, nullptr);
        kdx_host_destroy_window(handle);
    }
    handle = 0;
    g_hook = nullptr;
}

void ServerTest::SetUp() {
    folder_.LinkBuiltModule("zt_serv.so");
    folder_.LinkTestModule("server/hw", "kdx_hw.so");
    // An empty variant name leaves out the library and its spy; spy_ then keeps null pointers.
    if (!LibVariant().empty()) {
        folder_.LinkTestModule("server/" + LibVariant(), "kdx_lib.so");
    }
    kdx_host_clear_logs();
    ASSERT_TRUE(api_.Load());
    // Set before the window is created, because the window's procedure looks the server up here.
    g_server = &api_;
    if (!LibVariant().empty()) {
        ASSERT_TRUE(spy_.Load());
        spy_.reset();
    }
    ASSERT_TRUE(window_.Create(320, 200));
    ClearLogs();
}

void ServerTest::TearDown() {
    // The window goes first, while the server's code is still loaded, and the library spy goes
    // last because the server calls into it.
    window_.Destroy();
    g_server = nullptr;
    api_.Free();
    spy_.Free();
    kdx_host_pump_messages();  // nothing of this test is left for the next one
}

ServerToken ServerTest::OpenBound(int16_t mode) {
    const ServerToken token = Open();
    Batch batch;
    const size_t ginit = batch.Add(stream::kCodeGinit, stream::kGinitLength);
    batch.Word(ginit, stream::kGinitMode, mode);
    Run(token, batch);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // the token.
    EXPECT_EQ(batch.Answer(ginit, stream::kGinitStatus), stream::kGinitReady);
    // A test sees only its own calls after this. The binding batch still counts towards the fifty
    // that show the logo.
    ClearLogs();
    return token;
}

ServerConfig ServerTest::ReadConfig(ServerToken token) {
    ServerConfig config{};
    EXPECT_EQ(api_.config(token, kConfigRead, &config), kServerOk);
    return config;
}

void ServerTest::ClearLogs() {
    kdx_host_clear_logs();
    // Null when the test runs without a library spy.
    if (spy_.clear != nullptr) {
        spy_.clear();
    }
    HostWindow::Messages().clear();
}

}  // namespace kdx::test

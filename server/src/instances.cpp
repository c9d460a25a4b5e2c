// Server instances: open, close, configuration, and the mapping of tokens to
// instances.
#include <cstring>
#include <new>

#include "kdx/export.h"
#include "kdx/heap.h"
#include "server_state.h"
#include "window_binding.h"

namespace kdx::server {
namespace {

ServerInstance* FindByKey(int32_t ownerKey) {
    for (auto& instance : Server().instances) {
        if (instance->ownerKey == ownerKey) {
            return instance.get();
        }
    }
    return nullptr;
}

bool TokenInUse(ServerToken token) {
    for (const auto& instance : Server().instances) {
        if (instance->token == token) {
            return true;
        }
    }
    return false;
}

// Tokens count up from 1 and are not reused while the module stays loaded
// (until the count wraps, when tokens still in use are passed over), so the
// token of a closed instance names nothing.
ServerToken NewToken() {
    ServerState& state = Server();
    ServerToken token = state.nextToken;
    while (token == kNoServerInstance || TokenInUse(token)) {
        ++token;
    }
    state.nextToken = token + 1;
    return token;
}

// A fresh instance as open makes it: the frame buffer at desktop size until
// binding asks the library.
std::unique_ptr<ServerInstance> MakeInstance(int32_t ownerKey, win32::HWND window) {
    auto instance = std::unique_ptr<ServerInstance>(kdx::heap::New<ServerInstance>());
    if (instance == nullptr) {
        return nullptr;
    }
    instance->ownerKey = ownerKey;
    instance->window = window;
    win32::RECT desktop{};
    win32::GetClientRect(win32::GetDesktopWindow(), &desktop);
    instance->config.width = desktop.right;
    instance->config.height = desktop.bottom;
    return instance;
}

// Takes the instance out of the list; the caller owns it from then on.
std::unique_ptr<ServerInstance> Unlink(ServerInstance* instance) {
    auto& list = Server().instances;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == instance) {
            std::unique_ptr<ServerInstance> owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    }
    return nullptr;
}

}  // namespace

ServerInstance* FindInstance(ServerToken token) {
    if (token == kNoServerInstance) {
        return nullptr;
    }
    ServerState& state = Server();
    if (state.currentInstance != nullptr && state.currentInstance->token == token) {
        return state.currentInstance;
    }
    for (auto& instance : state.instances) {
        if (instance->token == token) {
            return instance.get();
        }
    }
    return nullptr;
}

bool IsValid(const ServerInstance& instance) {
    return (instance.flags & kInstanceMarkMask) == kInstanceMark &&
           (instance.flags & kInstanceValid) != 0;
}

}  // namespace kdx::server

using namespace kdx::server;

// The instance of this key: an existing one is returned as it is (its window,
// configuration and binding stay); otherwise a new one at the head of the
// list. 0 when memory runs out.
KDX_EXPORT kdx::ServerToken OpenZentarServer(int32_t ownerKey, win32::HWND window,
                                             int32_t hostInstance) {
    ServerState& state = Server();
    state.savedForeground = 0;
    state.hostInstance = hostInstance;
    if (ServerInstance* existing = FindByKey(ownerKey)) {
        return existing->token;
    }
    std::unique_ptr<ServerInstance> instance = MakeInstance(ownerKey, window);
    if (instance == nullptr) {
        return kdx::kNoServerInstance;
    }
    instance->token = NewToken();
    ServerInstance* opened = instance.get();
    try {
        state.instances.insert(state.instances.begin(), std::move(instance));
    } catch (const std::bad_alloc&) {
        return kdx::kNoServerInstance;
    }
    if (opened->window != 0) {
        win32::SetWindowPos(
            opened->window, 0, 0, 0, 0, 0,
            win32::SWP_NOSIZE | win32::SWP_NOMOVE | win32::SWP_SHOWWINDOW | win32::SWP_NOCOPYBITS);
    }
    return opened->token;
}

// Closes the instance, or, when the token names no valid instance, the one of
// this key. 3 when there is neither.
KDX_EXPORT int32_t CloseZentarServer(int32_t ownerKey, kdx::ServerToken token) {
    ServerInstance* instance = FindInstance(token);
    if (instance == nullptr || !IsValid(*instance)) {
        instance = FindByKey(ownerKey);
    }
    if (instance == nullptr) {
        return kdx::kServerNoInstance;
    }
    std::unique_ptr<ServerInstance> closed = Unlink(instance);
    if (closed->openState != kOpenStateUnbound) {
        ReleaseWindow(*closed);
    }
    if (closed->window != 0) {
        win32::ShowWindow(closed->window, win32::SW_HIDE);
    }
    ServerState& state = Server();
    state.hostInstance = 0;
    if (state.currentInstance == closed.get()) {
        state.currentInstance = nullptr;
    }
    return kdx::kServerOk;
}

// Writes (1) or reads (2) the 24-byte configuration block. A token that names
// no instance is refused by a write (1) and reads nothing (4, as for a null
// instance): there is no block to read.
KDX_EXPORT int32_t ConfigZentarServer(kdx::ServerToken token, int32_t operation, void* block) {
    if (token == kdx::kNoServerInstance || block == nullptr) {
        return kdx::kConfigNullArgument;
    }
    ServerInstance* instance = FindInstance(token);
    switch (operation) {
        case kdx::kConfigWrite:
            if (instance == nullptr || !IsValid(*instance) ||
                (instance->flags & kInstanceConfigLocked) != 0) {
                return kdx::kConfigRefused;
            }
            std::memcpy(&instance->config, block, sizeof(kdx::ServerConfig));
            return kdx::kServerOk;
        case kdx::kConfigRead:
            if (instance == nullptr) {
                return kdx::kConfigNullArgument;
            }
            std::memcpy(block, &instance->config, sizeof(kdx::ServerConfig));
            return kdx::kServerOk;
        default:
            return kdx::kConfigRefused;
    }
}

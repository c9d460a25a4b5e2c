// The module loader: Windows-style module names over the dynamic linker.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kdx/win32_kernel.h"
#include "kernel/kernel_state.h"
#include "kernel/system_files.h"
#include "kernel/text_util.h"

namespace kdx::kernel {
namespace {

// Turns Windows module names into paths and opens them with dlopen, handing out the address of a
// ModuleRecord as the handle. LoadLibraryA finds or creates the record of the canonical path, and
// FirstLoad opens the file. While dlopen runs, the module's static initialisers call the Register
// functions, which reach the record through the stack of loads in progress. Its entry is then told
// of the attach, and FreeLibrary undoes this at the last reference. The records and that stack are
// shared and guarded by the loader lock, which the helpers expect to be held already.
constexpr const char* kModuleFolderVariable = "KDX_MODULE_DIR";
constexpr const char* kDebugVariable = "KDX_DEBUG";
constexpr std::string_view kWindowsLibraryExtension = ".dll";
constexpr std::string_view kLibraryExtension = ".so";
// RTLD_NOW makes an unresolved symbol fail the open itself instead of a later call; RTLD_LOCAL
// keeps a module's symbols from serving libraries loaded after it.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
constexpr const char* kProgramLink = "/proc/self/exe";

// Fails for a path that does not exist, which LoadLibraryA uses as its test for a missing file.
// Links and different spellings of one file come out the same, so they share one record.
std::optional<std::string> CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// "/a/b.so" gives "/a", "/b.so" gives "/" and "b.so" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The folder holding this platform library.
std::string PlatformFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&PlatformFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return ".";
    }
    const auto canonical = CanonicalPath(info.dli_fname);
    return FolderOf(canonical ? *canonical : std::string(info.dli_fname));
}

// Read afresh at every load, so that a host or test can switch folders.
std::string ModuleFolder() {
    const char* value = std::getenv(kModuleFolderVariable);
    // A variable that is set but empty counts as unset.
    return (value != nullptr && value[0] != '\0') ? std::string(value) : PlatformFolder();
}

// "kdx_hw.dll" names "kdx_hw.so"; a name without extension gets ".so", as
// LoadLibrary gives such a name ".dll".
std::string LibraryFileName(std::string_view name) {
    // "KDX.DLL" becomes "KDX.so": the extension matches in any case and the stem keeps its own. A
    // name with another extension, such as "a.drv", passes unchanged.
    if (EndsWithNoCase(name, kWindowsLibraryExtension)) {
        name.remove_suffix(kWindowsLibraryExtension.size());
        return std::string(name) + std::string(kLibraryExtension);
    }
    if (name.find('.') == std::string_view::npos) {
        return std::string(name) + std::string(kLibraryExtension);
    }
    return std::string(name);
}

// A name with a folder part is looked for in that folder alone, not below the module folder:
// "sub/x.dll" gives folder "sub" and file "x.so".
std::string ModuleFilePath(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    if (slash == std::string_view::npos) {
        return ResolveInFolder(ModuleFolder(), LibraryFileName(fileName));
    }
    const std::string folder =
        slash == 0 ? std::string("/") : std::string(fileName.substr(0, slash));
    return ResolveInFolder(folder, LibraryFileName(fileName.substr(slash + 1)));
}

void ReportLoadFailure(const std::string& path, const char* reason) {
    // Silent unless the variable's first character is '1'; the caller still learns of the failure
    // from its null result.
    const char* debug = std::getenv(kDebugVariable);
    if (debug != nullptr && debug[0] == '1') {
        std::fprintf(stderr, "kdx_platform: cannot load %s: %s\n", path.c_str(),
                     reason != nullptr ? reason : "unknown error");
    }
}

// Compares the text exactly, so the path must be canonical already.
win32::ModuleRecord* FindRecord(LoaderState& loader, const std::string& path) {
    for (auto& record : loader.records) {
        if (record->path == path) {
            return record.get();
        }
    }
    return nullptr;
}

// Records are held by pointer, so their addresses, which serve as handles, stay the same when the
// vector grows.
win32::ModuleRecord& RecordFor(LoaderState& loader, const std::string& path) {
    if (auto* record = FindRecord(loader, path)) {
        return *record;
    }
    loader.records.push_back(std::make_unique<win32::ModuleRecord>());
    loader.records.back()->path = path;
    return *loader.records.back();
}

// A handle of a module that is loaded (or attaching): anything else, including
// a released module's handle and arbitrary junk, is refused.
win32::ModuleRecord* LiveRecord(LoaderState& loader, win32::HMODULE module) {
    if (module == nullptr) {
        return nullptr;
    }
    // The handle is compared with known addresses and not dereferenced before it matches. As a
    // record is reused for the same file, an old handle becomes live again when that file is
    // reloaded. A detaching module is refused too, so freeing itself from its own detach cannot
    // start a second one.
    for (auto& record : loader.records) {
        if (record.get() == module) {
            const bool live =
                record->state == ModuleState::kLoaded || record->state == ModuleState::kAttaching;
            return live ? record.get() : nullptr;
        }
    }
    return nullptr;
}

// Where a registration made now belongs: the module being opened, or, outside a
// load, the file holding `address` (a file mapped some other way; a later load
// of it finds the registration there).
ModuleRegistration* RegistrationTarget(LoaderState& loader, const void* address) {
    // Loads nest, so the last entry is the file whose initialisers run now. OpenLibrary removes it
    // before the entry is called, so registrations made during an attach take the address route
    // below, unless an outer load is still open.
    if (!loader.loading.empty()) {
        LoadingContext& context = loader.loading.back();
        if (!context.registered) {
            // Cleared at the first registration, not before dlopen: if the file had stayed mapped,
            // its initialisers stay silent and the earlier registrations must survive.
            context.record->registration = {};
            context.registered = true;
        }
        return &context.record->registration;
    }
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return nullptr;
    }
    const auto path = CanonicalPath(info.dli_fname);
    return path ? &RecordFor(loader, *path).registration : nullptr;
}

bool OpenLibrary(LoaderState& loader, win32::ModuleRecord& record) {
    // Must precede dlopen, which runs the initialisers before it returns. The entry is removed
    // before the result is tested, so a failed open leaves none behind.
    loader.loading.push_back({&record, false});
    void* library = dlopen(record.path.c_str(), kOpenFlags);
    loader.loading.pop_back();
    if (library == nullptr) {
        ReportLoadFailure(record.path, dlerror());
        return false;
    }
    record.library = library;
    return true;
}

// The registration is kept for a later load. The count is forced to zero because a module may have
// taken further references to itself during an attach it then refused.
void CloseLibrary(win32::ModuleRecord& record) {
    dlclose(record.library);
    record.library = nullptr;
    record.references = 0;
    record.state = ModuleState::kUnloaded;
}

bool CallEntry(win32::ModuleRecord& record, win32::DWORD reason) {
    const win32::DllEntryProc entry = record.registration.entry;
    // A module without an entry counts as attached. The result matters for an attach; FreeLibrary
    // ignores it for a detach.
    return entry == nullptr || entry(&record, reason, nullptr) != win32::FALSE;
}

win32::HMODULE FirstLoad(LoaderState& loader, win32::ModuleRecord& record) {
    if (!OpenLibrary(loader, record)) {
        return nullptr;
    }
    // Count and state are set before the entry runs, so that the module's handle already works
    // inside its own attach, for instance to find its resources.
    record.references = 1;
    record.state = ModuleState::kAttaching;
    // Taken before the attach, so a module loaded from within it sorts after this one: the outer
    // gets 1, the inner 2.
    record.loadSerial = loader.nextSerial++;
    if (!CallEntry(record, win32::DLL_PROCESS_ATTACH)) {
        // A refused attach leaves nothing loaded, whatever the module did meanwhile.
        CloseLibrary(record);
        return nullptr;
    }
    record.state = ModuleState::kLoaded;
    return &record;
}

// True when `address` lies in the module itself rather than in a library the
// module depends on (the dynamic linker's lookup searches those too).
bool DefinedByModule(void* library, void* address) {
    link_map* own = nullptr;
    // Each loaded file has one link_map, so equal pointers mean the same file. A failed lookup
    // counts as not defined here.
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) {
        return false;
    }
    Dl_info info{};
    link_map* owner = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0) {
        return false;
    }
    return owner == own;
}

std::string ProgramPath() {
    const auto path = CanonicalPath(kProgramLink);
    return path ? *path : std::string();
}

}  // namespace
}  // namespace kdx::kernel

namespace win32 {

using kdx::kernel::Kernel;
using kdx::kernel::ModuleState;

HMODULE LoadLibraryA(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        return nullptr;
    }
    auto& loader = Kernel().loader;
    // Held through the whole load, so other threads wait until the attach has ended. A module seen
    // as attaching below is therefore being loaded by this same thread.
    std::lock_guard guard(loader.lock);
    const auto path = kdx::kernel::CanonicalPath(kdx::kernel::ModuleFilePath(fileName));
    if (!path) {
        kdx::kernel::ReportLoadFailure(fileName, "no such file");
        return nullptr;
    }
    // The record stays even if the load then fails, and the next attempt reuses it.
    ModuleRecord& record = kdx::kernel::RecordFor(loader, *path);
    switch (record.state) {
        case ModuleState::kLoaded:
        case ModuleState::kAttaching:
            // Repeated loads only count up: after two loads the entry has run once, and two
            // FreeLibrary calls are needed to release the module.
            ++record.references;
            return &record;
        case ModuleState::kDetaching:
            return nullptr;  // loading a module from its own detach is refused
        case ModuleState::kUnloaded:
            break;
    }
    return kdx::kernel::FirstLoad(loader, record);
}

BOOL FreeLibrary(HMODULE module) {
    auto& loader = Kernel().loader;
    std::lock_guard guard(loader.lock);
    ModuleRecord* record = kdx::kernel::LiveRecord(loader, module);
    if (record == nullptr) {
        return FALSE;
    }
    // That one reference belongs to FirstLoad. References the module took to itself during the
    // attach can be given back, from 2 down to 1.
    if (record->state == ModuleState::kAttaching && record->references == 1) {
        return FALSE;  // the last reference cannot go while the attach still runs
    }
    if (--record->references > 0) {
        return TRUE;
    }
    // Set before the entry runs, so that its handle is refused and a reload fails during the
    // detach. The entry's code lies in the library, hence the call before the close.
    record->state = ModuleState::kDetaching;
    kdx::kernel::CallEntry(*record, DLL_PROCESS_DETACH);
    kdx::kernel::CloseLibrary(*record);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    // A name below 0x10000 would be an ordinal: this loader has none.
    if (name == nullptr || IS_INTRESOURCE(name)) {
        return nullptr;
    }
    auto& loader = Kernel().loader;
    std::lock_guard guard(loader.lock);
    ModuleRecord* record = kdx::kernel::LiveRecord(loader, module);
    if (record == nullptr) {
        return nullptr;
    }
    dlerror();
    void* address = dlsym(record->library, name);
    // The search also covers dependencies, so a C library function the module merely uses would be
    // found; it is refused as not being the module's own.
    if (address == nullptr || !kdx::kernel::DefinedByModule(record->library, address)) {
        return nullptr;
    }
    return address;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    std::string path;
    if (module == nullptr) {
        path = kdx::kernel::ProgramPath();
    } else {
        // The path is copied under the lock, and the buffer is filled after its release. A refused
        // handle leaves the buffer untouched.
        auto& loader = Kernel().loader;
        std::lock_guard guard(loader.lock);
        ModuleRecord* record = kdx::kernel::LiveRecord(loader, module);
        if (record == nullptr) {
            return 0;
        }
        path = record->path;
    }
    return static_cast<DWORD>(kdx::kernel::CopyTerminated(path, buffer, size));
}

void RegisterModuleEntry(DllEntryProc entry) {
    auto& loader = Kernel().loader;
    std::lock_guard guard(loader.lock);
    if (auto* registration =
            kdx::kernel::RegistrationTarget(loader, reinterpret_cast<const void*>(entry))) {
        registration->entry = entry;
    }
}

void RegisterModuleResource(WORD type, WORD id, const void* data, size_t size) {
    // Null data with size 0 is accepted as an empty resource, though outside a load there is then
    // no address to find its module by.
    if (data == nullptr && size != 0) {
        return;
    }
    auto& loader = Kernel().loader;
    std::lock_guard guard(loader.lock);
    auto* registration = kdx::kernel::RegistrationTarget(loader, data);
    if (registration == nullptr) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied, so the bytes outlive the mapping they came from.
    std::vector<uint8_t> copy(bytes, bytes + size);
    auto& resources = registration->resources;
    auto same = std::find_if(resources.begin(), resources.end(),
                             [&](const auto& r) { return r.type == type && r.id == id; });
    // A second registration of the same type and id replaces the first, keeping the pair unique in
    // the list.
    if (same != resources.end()) {
        same->bytes = std::move(copy);
    } else {
        resources.push_back({type, id, std::move(copy)});
    }
}

const void* FindModuleResource(HMODULE module, WORD type, WORD id, size_t* size) {
    static const uint8_t kEmptyResource = 0;
    if (size != nullptr) {
        *size = 0;
    }
    auto& loader = Kernel().loader;
    std::lock_guard guard(loader.lock);
    ModuleRecord* record = kdx::kernel::LiveRecord(loader, module);
    if (record == nullptr) {
        return nullptr;
    }
    for (const auto& resource : record->registration.resources) {
        if (resource.type == type && resource.id == id) {
            if (size != nullptr) {
                *size = resource.bytes.size();
            }
            // An empty vector may give a null pointer, which would read as not found; the static
            // byte tells an empty resource from a missing one. Other pointers lead into the
            // record's copy, which outlasts the module's release but not a new registration of the
            // resource.
            return resource.bytes.empty() ? &kEmptyResource : resource.bytes.data();
        }
    }
    return nullptr;
}

}  // namespace win32

namespace kdx::platform {

// A result does not prove that the file exists: an absolute path is returned unchecked, and a name
// found in none of the folders comes back as given. The first folder with a match wins.
std::string FindDataFile(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return {};
    }
    const std::string_view given(name);
    if (given.front() == '/') {
        return std::string(given);
    }
    for (const std::string& folder :
         {std::string(), kernel::SystemFolder(), kernel::ModuleFolder()}) {
        const std::string path = kernel::ResolveInFolder(folder, given);
        if (access(path.c_str(), F_OK) == 0) {
            return path;
        }
    }
    return std::string(given);
}

std::vector<LoadedModule> LoadedModules() {
    auto& loader = kernel::Kernel().loader;
    std::lock_guard guard(loader.lock);
    std::vector<const win32::ModuleRecord*> live;
    for (const auto& record : loader.records) {
        // Includes a module still attaching and leaves out one detaching, whose count is already
        // 0.
        if (record->references > 0) {
            live.push_back(record.get());
        }
    }
    // Records stand in order of creation, not of loading: if A and B are loaded, then A is
    // released and reloaded, the serials are 3 and 2 and B comes first.
    std::sort(live.begin(), live.end(),
              [](const auto* a, const auto* b) { return a->loadSerial < b->loadSerial; });
    std::vector<LoadedModule> result;
    for (const auto* record : live) {
        result.push_back({record->path, record->references});
    }
    return result;
}

}  // namespace kdx::platform

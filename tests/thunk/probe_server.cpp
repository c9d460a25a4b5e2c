// A stand-in for ZT_SERV as the thunk layer sees it: each entry logs what
// arrived (the flat pointers as the bytes they reach, and how far the live
// translation of the batch reaches) and answers a value of its own. Built
// twice: reporting version 3.2, and as an old server reporting 3.1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kdx/binding.h"
#include "kdx/export.h"
#include "kdx/win16.h"

#ifndef PROBE_VERSION
#define PROBE_VERSION 0x30002u
#endif

namespace {

std::string& Log() {
    static std::string log;
    return log;
}

void Add(const char* format, long a, long b, long c, long d) {
    char line[160];
    std::snprintf(line, sizeof(line), format, a, b, c, d);
    Log() += line;
    Log() += '\n';
}

}  // namespace

KDX_EXPORT int32_t GetVersionInfo(kdx::VersionInfo* info) {
    info->version = PROBE_VERSION;
    info->reserved = -1;
    info->size = kdx::kVersionInfoSize;
    return 0;
}

KDX_EXPORT uint32_t OpenZentarServer(int32_t key, uint32_t window, int32_t hostInstance) {
    Add("Open(%ld,%ld,%ld)", key, window, hostInstance, 0);
    return 0x4321;
}

KDX_EXPORT int32_t CloseZentarServer(int32_t key, uint32_t instance) {
    Add("Close(%ld,%ld)", key, instance, 0, 0);
    return 5;
}

// Reads the first word of the block and writes 0x77 into its last.
KDX_EXPORT int32_t ConfigZentarServer(uint32_t instance, int32_t operation, void* block) {
    int32_t words[6];
    std::memcpy(words, block, sizeof(words));
    Add("Config(%ld,%ld,%ld)", instance, operation, words[0], 0);
    words[5] = 0x77;
    std::memcpy(block, words, sizeof(words));
    return 6;
}

KDX_EXPORT int32_t DispatchZentarEvent(uint32_t instance, int32_t count, void* records) {
    const auto* bytes = static_cast<const uint8_t*>(records);
    Add("Dispatch(%ld,%ld,first=%ld,extent=%ld)", instance, count, bytes[0],
        static_cast<long>(win32::WOWTranslatedExtent(records)));
    return 3;
}

KDX_EXPORT intptr_t ZentarServerWndProc(uint32_t, uint32_t, uintptr_t, intptr_t) {
    Add("WndProc", 0, 0, 0, 0);
    return 9;
}

KDX_EXPORT const char* Probe_Log() {
    return Log().c_str();
}
KDX_EXPORT void Probe_Clear() {
    Log().clear();
}

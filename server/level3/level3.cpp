// The level-3 bridge (codes 100 to 109): the set-up codes answered by the
// server itself, and LEV3_ZF, whose operations drive the z-fill module, which
// is loaded by the open operation and released by the close operation. The
// status word makes a failed set-up switch the following operations off.
#include <algorithm>
#include <memory>
#include <new>

#include "diagnostics.h"
#include "dispatch.h"
#include "kdx/command_stream.h"
#include "kdx/kdx_zf.h"
#include "server_state.h"

namespace kdx::server::level3 {
namespace {

namespace zf = kdx::zf;

constexpr const char* kZfMissing = "ZT_SERV: Unable to load KDX_ZF.DLL!";
constexpr int32_t kStatusFailed = -1;
// The bridge always opens its region on the frame, with a depth buffer.
constexpr uint32_t kRegionFlags = zf::ZBUF_FRAME | zf::ZBUF_DEPTH;
// Written into the host-address field: the data lie this many bytes into the
// record, so the token is non-zero exactly as the address would be.
constexpr uint32_t kDataToken = stream::kLev3ZfData;

void Init(Command& c) {
    Server().zfStatus = 0;
    stream::WriteI32(c.record.data(), stream::kLev3InitValue, stream::kLev3InitAnswer);
}

// The data of a LEV3_ZF record: the bytes it holds after its header fields.
std::span<const uint8_t> Data(const Command& c) {
    return std::span<const uint8_t>(c.record).subspan(stream::kLev3ZfData);
}

void OpenModule(const ServerInstance& instance) {
    ServerState& state = Server();
    if (!state.zfLoaded) {
        if (BindModule(kRowZf) != kBindOk) {
            ShowError("%s", kZfMissing);
            state.zfStatus = kStatusFailed;
            return;
        }
        state.zfLoaded = true;
    }
    const auto open = ZfEntry<zf::OpenProc>(ZfIndex("KZF_Open"));
    const zf::ZfOpenParams params{instance.libWindow,
                                  instance.config.width,
                                  instance.config.height,
                                  0,
                                  0,
                                  instance.config.bitsPerPixel,
                                  instance.bytesPerRow,
                                  nullptr,
                                  0};
    state.zfStatus = open != nullptr && open(&params) == zf::kOpenDone ? 0 : kStatusFailed;
}

void CloseModule() {
    ServerState& state = Server();
    state.zfStatus = 0;
    if (!state.zfLoaded) {
        return;
    }
    if (const auto close = ZfEntry<zf::CloseProc>(ZfIndex("KZF_Close"))) {
        close();
    }
    UnbindRow(kRowZf);
    state.zfLoaded = false;
}

// Builds the polygon from the data and fills it. The vertex count is checked
// against the bytes the record holds; a record too short for its count draws
// nothing. Polygons of more than 256 vertices are passed on whole: the module
// draws them as a fan of triangles.
void Fill(const Command& c, bool withEdgeMask) {
    const auto fill = ZfEntry<zf::FillPolygonProc>(ZfIndex("KZF_Z_FillPolygon"));
    const std::span<const uint8_t> data = Data(c);
    if (fill == nullptr || data.size() < stream::kZfDataVertices) {
        return;
    }
    const int32_t count = stream::ReadI32(data.data(), stream::kZfDataCount);
    const uint64_t needed = stream::kZfDataVertices + uint64_t{stream::kZfVertexSize} *
                                                          static_cast<uint32_t>(std::max(count, 0));
    if (count < 0 || needed > data.size() ||
        (withEdgeMask && data.size() < stream::kZfDataEdgeMask + 4)) {
        return;
    }
    const uint32_t flags = stream::ReadU32(data.data(), stream::kZfDataFlags);
    const size_t n = static_cast<size_t>(count);
    // The record: the 16-byte head with the vertices right behind it.
    const auto storage =
        std::make_unique<unsigned char[]>(sizeof(zf::ZfPolygon) + n * sizeof(zf::ZfVertex));
    auto* polygon = new (storage.get()) zf::ZfPolygon{};
    polygon->count = static_cast<uint32_t>(count);
    polygon->flags = flags;
    polygon->edgeMask =
        withEdgeMask ? stream::ReadU32(data.data(), stream::kZfDataEdgeMask) : zf::kEveryEdge;
    polygon->reserved = static_cast<int32_t>(zf::FlatColour(flags));
    zf::ZfVertex* vertices = zf::PolygonVertices(polygon);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = stream::kZfDataVertices + i * stream::kZfVertexSize;
        vertices[i] = {stream::ReadI16(data.data(), at), stream::ReadI16(data.data(), at + 2),
                       stream::ReadI16(data.data(), at + 4), stream::ReadI16(data.data(), at + 6)};
    }
    fill(polygon);
}

// Host rows become frame rows as H - y: (x0, y0) is the lower-left corner of
// the region and (x1, y1) the upper-right one.
void OpenRegion(const Command& c) {
    const auto openZBuffer = ZfEntry<zf::OpenZBufferProc>(ZfIndex("KZF_OpenZBuffer"));
    const std::span<const uint8_t> data = Data(c);
    if (openZBuffer == nullptr || data.size() < stream::kZfDataCorner1 + 4) {
        return;
    }
    ServerState& state = Server();
    auto& r = state.zfRegion;
    r = {stream::ReadI16(data.data(), stream::kZfDataCorner0),
         stream::ReadI16(data.data(), stream::kZfDataCorner0 + 2),
         stream::ReadI16(data.data(), stream::kZfDataCorner1),
         stream::ReadI16(data.data(), stream::kZfDataCorner1 + 2)};
    const int32_t h = c.instance.config.height;
    state.zfStatus =
        openZBuffer(c.instance.libWindow, kRegionFlags, r[0], h - r[3], r[2], h - r[1]);
}

void CloseRegion(const Command& c) {
    if (const auto closeZBuffer = ZfEntry<zf::CloseZBufferProc>(ZfIndex("KZF_CloseZBuffer"))) {
        closeZBuffer();
    }
    using InvalidArea = int32_t (*)(LibWindow*, int32_t, int32_t, int32_t, int32_t, int32_t);
    const auto invalid = LibEntry<InvalidArea>(LibIndex("LIB_InvalidArea"));
    const auto& r = Server().zfRegion;
    const int32_t h = c.instance.config.height;
    if (invalid != nullptr && c.instance.libWindow != nullptr) {
        invalid(c.instance.libWindow, kAreaMain, r[0], h - r[3], r[2], h - r[1]);
    }
}

void Clear(uint32_t flags) {
    if (const auto clear = ZfEntry<zf::ClearProc>(ZfIndex("KZF_Clear"))) {
        clear(flags, 0, 0);
    }
}

// The operations that need a module that opened well: skipped while the status
// is not 0, and while the module is not loaded (status unchanged).
void RunGuarded(const Command& c, int16_t operation) {
    switch (operation) {
        case stream::kZopFill:
            Fill(c, false);
            break;
        case stream::kZopFillEdges:
            Fill(c, true);
            break;
        case stream::kZopOpenZbuffer:
            OpenRegion(c);
            break;
        case stream::kZopCloseZbuffer:
            CloseRegion(c);
            break;
        case stream::kZopClearDepth:
            Clear(zf::ZBUF_DEPTH);
            break;
        case stream::kZopClearImage:
            Clear(zf::ZBUF_PRIVATE | zf::ZBUF_FRAME);
            break;
        default:
            break;
    }
}

bool IsGuarded(int16_t operation) {
    switch (operation) {
        case stream::kZopFill:
        case stream::kZopFillEdges:
        case stream::kZopOpenZbuffer:
        case stream::kZopCloseZbuffer:
        case stream::kZopClearDepth:
        case stream::kZopClearImage:
            return true;
        default:
            return false;
    }
}

void ZFill(Command& c) {
    uint8_t* record = c.record.data();
    stream::WriteU32(record, stream::kLev3ZfAddress, kDataToken);
    const int16_t operation = stream::ReadI16(record, stream::kLev3ZfOperation);
    ServerState& state = Server();
    if (operation == stream::kZopOpen) {
        OpenModule(c.instance);
    } else if (operation == stream::kZopClose) {
        CloseModule();
    } else if (!IsGuarded(operation)) {
        state.zfStatus = stream::kZfStatusUnknownOperation;
    } else if (state.zfStatus == 0 && state.zfLoaded) {
        RunGuarded(c, operation);
    }
    stream::WriteI32(record, stream::kLev3ZfResult, state.zfStatus);
}

const bool kRegistered = [] {
    RegisterHandler(stream::kCodeLev3Init, &Init);
    RegisterHandler(stream::kCodeLev3Zf, &ZFill);
    for (const int16_t code : {stream::kCodeLev3InitInter, stream::kCodeLev3Reserved102,
                               stream::kCodeLev3Reserved105, stream::kCodeLev3Reserved106,
                               stream::kCodeLev3Reserved108, stream::kCodeLev3Reserved109}) {
        RegisterHandler(code, &DoNothing);
    }
    return true;
}();

}  // namespace
}  // namespace kdx::server::level3

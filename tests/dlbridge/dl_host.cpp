/*
 * Drives the display-list entries by name through zeroed parameter blocks and reads the answers
 * out of the same block. Call lays out 16-bit words and serves most helpers, while CallDword and
 * Polyline build their own block for a 32-bit value or a pointer. Replay flushes as well, so
 * PixelsOf can be used straight after it.
 */
#include "dl_host.h"

#include "kdx/tavow2w.h"

namespace kdx::test {

void DlHost::TearDown() {
    if (adapter_ != nullptr) {
        // Closing needs the adapter, so the base teardown comes last.
        Entry<decltype(&DL_CLOSE)>("DL_CLOSE")();
    }
    if (dl_ != nullptr) {
        kdx_host_free_module(dl_);
    }
    HostPath::TearDown();
}

// The 32-byte block has room for 14 words from offset 4; callers must not pass more.
DlHost::Block DlHost::Call(const char* name, std::initializer_list<int32_t> words) {
    Block block{};
    size_t offset = tavow2w::kBlockWord4;
    for (int32_t word : words) {
        stream::WriteI16(block.data(), offset, static_cast<int16_t>(word));
        offset += 2;
    }
    Entry<void (*)(void*)>(name)(block.data());
    return block;
}

void DlHost::CallDword(const char* name, int32_t value) {
    Block block{};
    stream::WriteI32(block.data(), tavow2w::kBlockWord4, value);
    Entry<void (*)(void*)>(name)(block.data());
}

void DlHost::Open(int budget) {
    Call("DL_OPEN", {0, 0, budget, 0});
}

int DlHost::CreateList() {
    return stream::ReadI16(Call("DL_CREATE_DL").data(), tavow2w::kBlockWord4);
}

int DlHost::CreateView() {
    return stream::ReadI16(Call("DL_CREATE_WINVWP").data(), tavow2w::kBlockWord4);
}

void DlHost::Activate(int view) {
    Call("DL_WINVWP_ACTIVE", {view});
}

// The window goes before the viewport here; with the leading 0 that makes nine words.
void DlHost::SetView(int wx0, int wy0, int wx1, int wy1, int vx0, int vy0, int vx1, int vy1) {
    Call("DL_SET_WINVWP", {0, wx0, wy0, wx1, wy1, vx0, vy0, vx1, vy1});
}

void DlHost::Polyline(const Points& points) {
    std::vector<int16_t> words;
    for (const auto& [x, y] : points) {
        words.push_back(static_cast<int16_t>(x));
        words.push_back(static_cast<int16_t>(y));
    }
    Block block{};
    stream::WriteI16(block.data(), tavow2w::kDlPolylineCount, static_cast<int16_t>(points.size()));
    const void* data = words.data();
    // The block holds only the address of the words, which must outlive the call below.
    std::memcpy(block.data() + tavow2w::kDlPolylinePointsPointer, &data, sizeof data);
    Entry<void (*)(void*)>("DL_POLYLINE")(block.data());
}

void DlHost::Replay() {
    Call("DL_WINVWP_REPLAY", {0});
    Flush();
}

int DlHost::Pick() {
    return stream::ReadI32(Call("DL_PICK").data(), tavow2w::kBlockWord4);
}

void DlHost::PickBox(int x0, int y0, int x1, int y1) {
    Call("DL_SET_PICKBOX", {x0, y0, x1, y1});
}

// Goes row by row with x rising, so results compare directly with a list in that order.
std::vector<std::pair<int, int>> DlHost::PixelsOf(uint8_t colour) const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            if (Frame(x, y) == colour) {
                out.emplace_back(x, y);
            }
        }
    }
    return out;
}

}  // namespace kdx::test

// The host's display-list calls with their parameter blocks, over the host
// path of the 2-D command tests.
#pragma once

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "host_path.h"
#include "kdx/kdx_dl.h"

namespace kdx::test {

class DlHost : public HostPath {
  protected:
    using Block = std::array<uint8_t, 32>;
    using Points = std::vector<std::pair<int, int>>;

    void TearDown() override;

    // One block entry with its words from offset 4 on; the block afterwards.
    Block Call(const char* name, std::initializer_list<int32_t> words = {});
    void CallDword(const char* name, int32_t value);
    void Open(int budget = 0);
    int CreateList();
    int CreateView();
    void Activate(int view);
    // The host's viewport with y upwards, the window in world units.
    void SetView(int wx0, int wy0, int wx1, int wy1, int vx0, int vy0, int vx1, int vy1);
    void Polyline(const Points& points);
    void Replay();
    int Pick();
    void PickBox(int x0, int y0, int x1, int y1);
    // The set of frame-buffer pixels of a colour.
    std::vector<std::pair<int, int>> PixelsOf(uint8_t colour) const;
    // KDX_DL as the server bound it (the loader hands out the same module).
    template <typename Proc>
    Proc Dl(const char* name) {
        if (dl_ == nullptr) {
            dl_ = kdx_host_load_module("kdx_dl.dll");
        }
        return reinterpret_cast<Proc>(kdx_host_get_proc(dl_, name));
    }

    void* dl_ = nullptr;
};

}  // namespace kdx::test

// A long run of recording, random tag deletions and list clears, with a
// replay after every step. The replayed frame must equal the surviving lines
// drawn one by one through the library, and at checkpoints the store is
// emptied and the survivors recorded afresh, whose replay must be the same
// frame again. Under the sanitizers this also catches every write at a
// stale insert position and every read of freed chunk memory.
//
// The run records SOAK_LINES lines in all (300 000 by default, so that it
// stays well under a minute under the sanitizers; set KDX_DL_SOAK_LINES to
// 1000000 for the full million).
#include <cstdlib>
#include <vector>

#include "fixture.h"
#include "kdx/host.h"

namespace kdl::test {
namespace {

constexpr int kLists = 3;
constexpr int kLinesPerStep = 2500;
constexpr int kDefaultLines = 300000;
constexpr int kCheckpointSteps = 20;

struct Kept {
    int32_t tag;
    int list;
    TestLine line;
};

class SoakTest : public DlTest {
  protected:
    uint32_t seed_ = 2024;
    int Random(int n) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<int>((seed_ >> 8) % static_cast<uint32_t>(n));
    }

    int view_ = -1;
    int lists_[kLists] = {};
    std::vector<Kept> kept_;
    int32_t nextTag_ = 1;

    void Start() {
        view_ = OneToOneView();
        for (int& list : lists_) {
            list = KDL_create_list();
        }
    }

    // Each list draws in a column of its own, in a colour of its own, so the
    // frame does not depend on the order in which lists are replayed.
    TestLine RandomLine(int slot, int x, int y) {
        const int width = mode_.width / kLists;
        const int x1 = slot * width + Random(width);
        const int y1 = Random(mode_.height);
        return {x, y, x1, y1, slot + 1, view_};
    }

    void RecordStep() {
        const int slot = Random(kLists);
        const int32_t tag = nextTag_++;
        KDL_insert_tag(lists_[slot], tag);
        const int width = mode_.width / kLists;
        int x = slot * width + Random(width);
        int y = Random(mode_.height);
        for (int i = 0; i < kLinesPerStep; ++i) {
            if (Random(5) == 0) {
                x = slot * width + Random(width);
                y = Random(mode_.height);
            }
            const TestLine line = RandomLine(slot, x, y);
            Insert(lists_[slot], line);
            kept_.push_back({tag, slot, line});
            x = line.x1;
            y = line.y1;
        }
    }

    void DeleteRandomTag() {
        if (kept_.empty()) {
            return;
        }
        const Kept victim = kept_[static_cast<size_t>(Random(static_cast<int>(kept_.size())))];
        KDL_delete_tag(lists_[victim.list], victim.tag);
        std::erase_if(kept_, [&](const Kept& k) { return k.tag == victim.tag; });
    }

    void ClearRandomList() {
        const int slot = Random(kLists);
        KDL_delete_list(lists_[slot]);
        lists_[slot] = KDL_create_list();
        std::erase_if(kept_, [&](const Kept& k) { return k.list == slot; });
    }

    std::vector<uint8_t> Replay() {
        Clear();
        for (int list : lists_) {
            if (KDL_redraw_setup(1000, 0xFFFF, list, view_) != 0) {
                while (KDL_redraw() == 0) {
                }
            }
        }
        return Frame();
    }

    std::vector<uint8_t> DrawnByHand() {
        Clear();
        const auto setColour = reinterpret_cast<kdx::lib::SetFcolorExt>(
            kdx_host_get_proc(libModule_, "LIB_SetFcolorExt"));
        const auto setPpop =
            reinterpret_cast<kdx::lib::SetPpop>(kdx_host_get_proc(libModule_, "LIB_SetPpop"));
        const auto line =
            reinterpret_cast<kdx::lib::DrawLine>(kdx_host_get_proc(libModule_, "LIB_DrawLine"));
        const int bottom = mode_.height - 1;
        setPpop(w_, 0);
        KDL_set_cliprect(-1 - view_);
        for (const Kept& k : kept_) {
            setColour(w_, k.line.colour);
            line(w_, k.line.x0, bottom - k.line.y0, k.line.x1, bottom - k.line.y1);
        }
        return Frame();
    }

    // The store from nothing with the survivors recorded again, tag by tag.
    void RecordAfresh() {
        KDL_modul_reset();
        Start();
        int32_t tag = 0;
        for (const Kept& k : kept_) {
            if (k.tag != tag) {
                tag = k.tag;
                KDL_insert_tag(lists_[k.list], tag);
            }
            Insert(lists_[k.list], k.line);
        }
    }
};

TEST_F(SoakTest, RecordDeleteClearAndReplay) {
    const char* text = std::getenv("KDX_DL_SOAK_LINES");
    const int lines = text != nullptr ? std::atoi(text) : kDefaultLines;
    const int steps = std::max(1, lines / kLinesPerStep);
    Start();
    for (int step = 1; step <= steps; ++step) {
        RecordStep();
        if (Random(2) == 0) {
            DeleteRandomTag();
        }
        if (Random(3) == 0) {
            DeleteRandomTag();
        }
        if (Random(15) == 0) {
            ClearRandomList();
        }
        const std::vector<uint8_t> replayed = Replay();
        if (step % kCheckpointSteps == 0 || step == steps) {
            ASSERT_EQ(replayed, DrawnByHand()) << "step " << step;
            RecordAfresh();
            ASSERT_EQ(Replay(), replayed) << "fresh recording, step " << step;
        }
    }
    // Everything deleted: nothing stays behind in the store.
    for (int list : lists_) {
        KDL_delete_list(list);
    }
    EXPECT_EQ(State().total, 0);
}

}  // namespace
}  // namespace kdl::test

// Changed-area tracking: the head node inside each window and further nodes
// chained behind it, one per identifier.
#include <algorithm>
#include <new>

#include "kdx/export.h"
#include "kdx/heap.h"
#include "lib_private.h"

namespace kdx::drawlib {
namespace {

// Gathers the rectangles that callers report as changed and hands back one bounding rectangle per
// identifier to flush. A report goes to the head node inside the window or to a node chained
// behind it, and the node's count tells its state: 0 for nothing reported, -2 for the whole
// buffer. Once the head reaches -2 the chain is freed, and further reports are dropped until a
// reset with a negative identifier. The exported entries first check that the window is
// registered.
constexpr int32_t kCountEverything = -2;
constexpr int32_t kCountLimit = 10000;
constexpr int32_t kEmptyMin = 0x7FFF;
constexpr int32_t kEmptyMax = 0;

// The bounds are inverted, minimum 32767 and maximum 0, so the first merge replaces them: a report
// of (10, 20)-(5, 30) leaves xmin 5, ymin 20, xmax 10, ymax 30.
void EmptyRect(InvalidAreaNode& node) {
    node.xmin = kEmptyMin;
    node.ymin = kEmptyMin;
    node.xmax = kEmptyMax;
    node.ymax = kEmptyMax;
}

// The corners may come in either order. The rectangle can only grow until EmptyRect runs again.
void Merge(InvalidAreaNode& node, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    node.xmin = std::min(node.xmin, std::min(x1, x2));
    node.xmax = std::max(node.xmax, std::max(x1, x2));
    node.ymin = std::min(node.ymin, std::min(y1, y2));
    node.ymax = std::max(node.ymax, std::max(y1, y2));
}

// One more report for a node: false once the limit turns it into "everything".
bool Count(InvalidAreaNode& node) {
    ++node.count;
    // The report that reaches the limit is not merged: 9998 becomes 9999 and still merges, 9999
    // becomes -2 and the callers leave the rectangle alone.
    if (node.count >= kCountLimit) {
        node.count = kCountEverything;
        return false;
    }
    return true;
}

// The head is a member of the window, so only the nodes behind it are deleted.
void FreeChain(InvalidAreaNode& head) {
    InvalidAreaNode* node = head.next;
    while (node != nullptr) {
        InvalidAreaNode* const next = node->next;
        delete node;
        node = next;
    }
    head.next = nullptr;
}

InvalidAreaNode* Find(InvalidAreaNode& head, int32_t identifier) {
    for (InvalidAreaNode* node = &head; node != nullptr; node = node->next) {
        if (node->identifier == identifier) {
            return node;
        }
    }
    return nullptr;
}

void ReportOther(InvalidAreaNode& head, int32_t identifier, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2) {
    InvalidAreaNode* node = Find(head, identifier);
    if (node != nullptr) {
        // A node that gave up tracking stays so until it is reset: counting on
        // from -2 would make it answer a partial rectangle again.
        if (node->count != kCountEverything && Count(*node)) {
            Merge(*node, x1, y1, x2, y2);
        }
        return;
    }
    InvalidAreaNode* last = &head;
    while (last->next != nullptr) {
        last = last->next;
    }
    // The count starts at 1 because this first report does not pass through Count.
    node = kdx::heap::New<InvalidAreaNode>(last, nullptr, identifier, 1, 0, 0, 0, 0);
    if (node == nullptr) {
        Merge(head, x1, y1, x2, y2);  // no room: the area joins the main one
        return;
    }
    EmptyRect(*node);
    last->next = node;
    Merge(*node, x1, y1, x2, y2);
}

// The caller gets a pointer into the node itself: later reports change what it reads, and it must
// not be used after the node is freed.
intptr_t RectAddress(InvalidAreaNode& node) {
    return reinterpret_cast<intptr_t>(&node.xmin);
}

}  // namespace

void ResetInvalidAreas(LibWindow& w, int32_t identifier) {
    InvalidAreaNode& head = w.invalid;
    if (identifier < 0) {
        FreeChain(head);
        head.count = 0;
        head.identifier = kInvalidMain;
        EmptyRect(head);
        return;
    }
    InvalidAreaNode* node = Find(head, identifier);
    if (node != nullptr) {
        EmptyRect(*node);  // the count stays as it was
    }
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

KDX_EXPORT int32_t LIB_InvalidArea(LibWindow* w, int32_t identifier, int32_t x1, int32_t y1,
                                   int32_t x2, int32_t y2) {
    constexpr int32_t kResult = 2;
    w = Registered(w);
    if (w == nullptr) {
        return kResult;
    }
    InvalidAreaNode& head = w->invalid;
    if (head.count == kCountEverything) {
        return kResult;
    }
    if (identifier == kInvalidAll) {
        head.count = kCountEverything;
    } else if (identifier == kInvalidMain) {
        if (Count(head)) {
            Merge(head, x1, y1, x2, y2);
        }
    } else {
        ReportOther(head, identifier, x1, y1, x2, y2);
    }
    // With the head at -2 every identifier is answered with the whole buffer, so the separate
    // nodes have no further use.
    if (head.count == kCountEverything) {
        FreeChain(head);
    }
    return kResult;
}

KDX_EXPORT int32_t LIB_InvalidAreaP(LibWindow* w, int32_t identifier, int32_t x, int32_t y) {
    return LIB_InvalidArea(w, identifier, x, y, x, y);
}

KDX_EXPORT void LIB_InvalidAreaReset(LibWindow* w, int32_t identifier) {
    w = Registered(w);
    if (w != nullptr) {
        ResetInvalidAreas(*w, identifier);
    }
}

KDX_EXPORT intptr_t LIB_InvalidAreaGet(LibWindow* w, int32_t identifier) {
    w = Registered(w);
    if (w == nullptr) {
        return kInvalidGetEverything;
    }
    InvalidAreaNode& head = w->invalid;
    // The head's state outranks the nodes and is tested before any search.
    if (head.count == kCountEverything) {
        return kInvalidGetEverything;
    }
    if (identifier < 0) {
        if (identifier == kInvalidAll) {
            return kInvalidGetEverything;
        }
        return head.count == 0 ? kInvalidGetNothing : RectAddress(head);
    }
    InvalidAreaNode* node = Find(head, identifier);
    if (node == nullptr || node->count == 0) {
        return kInvalidGetNothing;
    }
    return node->count == kCountEverything ? kInvalidGetEverything : RectAddress(*node);
}

// Display-list codes 42 to 69 apart from the polyline and the replay:
// opening and closing KDX_DL, the current list, view, colour and pick
// identifier, recording, views, picks, tag deletion, clearing and status.
#include "bridge.h"

#include <array>

#include "diagnostics.h"

namespace kdx::server::displaylist {
namespace {

// Turns the host's display-list records into calls to the KDX_DL module, which is bound when the
// host opens it. Open resets most of the shared DlBridgeState and gives the instance a view over
// its whole frame buffer; later commands work on the current list, view, colour and pick
// identifier held there. Handlers that need the module test Loaded() first. The cached insert
// position and the pick-box flag are dropped when a command may make them stale. CloseModule
// undoes Open, on the host's request, before a reopening or when the window is released.
constexpr const char* kDlMissing = "ZT_SERV: Unable to load KDX_DL.DLL!";
constexpr uint32_t kSolidStyle = 0xFFFFFFFFu;
constexpr int32_t kStyleSolidIndex = 0;
constexpr size_t kKilobyte = 1024;

// Keeps the low 16 bits: 70000 would be stored as 4464. Pick writes its tag with WriteI32 instead.
void Answer(Command& c, size_t offset, int32_t value) {
    stream::WriteI16(c.record.data(), offset, static_cast<int16_t>(value));
}

// Tells whether the module is bound; dlOpen in the bridge state tells whether it has also been
// opened for a window.
bool Loaded() {
    return Server().dlLoaded;
}

bool BindDl() {
    if (Server().dlLoaded) {
        return true;
    }
    // After a failed bind dlLoaded stays false, so a later Open tries again.
    if (BindModule(kRowDl) != kBindOk) {
        UnbindRow(kRowDl);
        ShowError("%s", kDlMissing);
        return false;
    }
    Server().dlLoaded = true;
    return true;
}

void Open(Command& c) {
    ServerInstance& instance = c.instance;
    DlBridgeState& b = Bridge();
    // Closing comes before BindDl because CloseModule unbinds the module and clears dlLoaded; the
    // other way round, Open would go on with an unbound module.
    if (b.dlOpen) {
        CloseModule(instance);
    }
    if (!BindDl()) {
        return;
    }
    b.currentColour = kNone;
    b.currentPickId = kNone;
    b.currentList = kNone;
    b.currentView = kNone;
    const int16_t budget = Word(c, stream::kDlOpenBudget);
    // A budget below the minimum is not raised to it but stored as kNone.
    b.redrawBudget = budget < stream::kDlOpenMinBudget ? kNone : budget;
    ForgetPositions();
    EndPick();
    const std::array<uint8_t, dl::kParamsSize> params{};
    CallDl<dl::ModulOpen>(DlIndex("KDL_modul_open"), 0, instance.libWindow,
                          static_cast<const void*>(params.data()));
    CallDl<dl::SetLinestyle>(DlIndex("KDL_set_linestyle"), 0, kStyleSolidIndex, kSolidStyle);
    // This view is kept in the instance only; currentView stays kNone until the host activates
    // one.
    instance.dlView = CallDl<dl::ViewCreate>(DlIndex("KDL_view_create"), kNone, instance.libWindow);
    // World units are frame-buffer pixels, y upwards from the bottom row.
    const auto right = static_cast<int16_t>(instance.config.width - 1);
    const auto bottom = static_cast<int16_t>(instance.config.height - 1);
    // Viewport first, then window, as in SetView. A 640 x 480 instance gives 0, 0, 639, 479 for
    // both, so one world unit is one pixel.
    const dl::ViewRect whole{0, 0, right, bottom, 0, 0, right, bottom};
    CallDlVoid<dl::ViewSet>(DlIndex("KDL_view_set"), instance.dlView, &whole);
    // InstanceReleased compares this window with that of the instance being released.
    b.openedFor = instance.libWindow;
    b.dlOpen = true;
}

void Close(Command& c) {
    CloseModule(c.instance);
}

void CreateList(Command& c) {
    DlBridgeState& b = Bridge();
    int32_t list = kNone;
    // A new list is made only while none is current; otherwise the answer is kNone and the current
    // list stays.
    if (Loaded() && b.currentList < 0) {
        list = CallDl<dl::CreateList>(DlIndex("KDL_create_list"), int32_t{kNone});
        b.currentList = static_cast<int16_t>(list);
        ForgetPositions();
    }
    Answer(c, stream::kDlCreateDlAnswer, list);
}

void Select(Command& c) {
    const int16_t list = Word(c, stream::kDlSelectList);
    // A negative number is ignored. The insert position is dropped on a change because it was
    // obtained for the former list.
    if (list >= 0) {
        Bridge().currentList = list;
        ForgetPositions();
    }
}

// Answers the new view's number without making it current; that takes a separate ActivateView.
void CreateView(Command& c) {
    const int32_t view =
        Loaded() ? CallDl<dl::ViewCreate>(DlIndex("KDL_view_create"), kNone, c.instance.libWindow)
                 : kNone;
    Answer(c, stream::kDlCreateWinvwpAnswer, view);
}

void ActivateView(Command& c) {
    if (!Loaded()) {
        return;
    }
    DlBridgeState& b = Bridge();
    // Stored as sent; HasActiveView checks the range when a pick needs the view.
    b.currentView = Word(c, stream::kDlWinvwpActiveView);
    CallDlVoid<dl::ViewActive>(DlIndex("KDL_view_active"), int32_t{b.currentView});
}

void SetPickId(Command& c) {
    if (!Loaded()) {
        return;
    }
    DlBridgeState& b = Bridge();
    b.currentPickId = Dword(c, stream::kDlSetPickidId);
    // The tag goes into the current list, so a list should be created or selected first. The
    // returned position is kept until ForgetPositions drops it.
    b.insertPos =
        CallDl<dl::InsertTag>(DlIndex("KDL_insert_tag"), static_cast<dl::LineEntry*>(nullptr),
                              int32_t{b.currentList}, b.currentPickId);
}

// Only remembered, so it needs no module; Open sets it back to kNone, and a colour sent before
// Open is lost.
void SetColour(Command& c) {
    Bridge().currentColour = Word(c, stream::kDlSetColorColour);
}

// The host gives the viewport with y counted upwards; the window goes as it is.
void SetView(Command& c) {
    if (!Loaded()) {
        return;
    }
    const int32_t h = c.instance.config.height;
    // Turning y over also swaps the edges: with h = 480, host values Y0 = 100 and Y1 = 300 become
    // top 180 and bottom 380.
    const dl::ViewRect rect{
        Word(c, stream::kDlSetWinvwpViewX0),
        static_cast<int16_t>(h - Word(c, stream::kDlSetWinvwpViewY1)),
        Word(c, stream::kDlSetWinvwpViewX1),
        static_cast<int16_t>(h - Word(c, stream::kDlSetWinvwpViewY0)),
        Word(c, stream::kDlSetWinvwpWorldX0),
        Word(c, stream::kDlSetWinvwpWorldY0),
        Word(c, stream::kDlSetWinvwpWorldX1),
        Word(c, stream::kDlSetWinvwpWorldY1),
    };
    CallDlVoid<dl::ViewSet>(DlIndex("KDL_view_set"), int32_t{Bridge().currentView}, &rect);
}

void SetPickBox(Command& c) {
    if (!Loaded() || !HasActiveView()) {
        return;
    }
    ForgetPositions();  // the box flushes the work block
    CallDl<dl::PickSetBox>(
        DlIndex("KDL_pick_set_box"), 0, int32_t{Bridge().currentView},
        int32_t{Word(c, stream::kDlSetPickboxX0)}, int32_t{Word(c, stream::kDlSetPickboxY0)},
        int32_t{Word(c, stream::kDlSetPickboxX1)}, int32_t{Word(c, stream::kDlSetPickboxY1)});
    // Allows Pick to ask the module, until EndPick clears it on opening, closing, clearing or
    // deleting a tag.
    Bridge().pickBoxSet = true;
}

// Start and Stop only set the flag and call nothing in the module; Clear also sets it to 0.
void Start(Command&) {
    Bridge().recording = 1;
}

void Stop(Command&) {
    Bridge().recording = 0;
}

void DeletePickId(Command& c) {
    if (!Loaded()) {
        return;
    }
    // Both are dropped before the deletion, as the kept position and the pick box may refer to
    // entries that are about to go.
    ForgetPositions();
    EndPick();
    CallDlVoid<dl::DeleteTag>(DlIndex("KDL_delete_tag"), int32_t{Bridge().currentList},
                              Dword(c, stream::kDlDelPickidId));
}

// Deletes the list and makes a fresh one in its place, with recording stopped. When the module is
// not loaded or the number is negative, the record stays as it was.
void Clear(Command& c) {
    const int16_t list = Word(c, stream::kDlClearList);
    if (!Loaded() || list < 0) {
        return;
    }
    DlBridgeState& b = Bridge();
    b.recording = 0;
    b.currentList = list;
    CallDl<dl::Sync>(DlIndex("KDL_sync"), 0);
    ForgetPositions();
    EndPick();
    CallDlVoid<dl::DeleteList>(DlIndex("KDL_delete_list"), int32_t{list});
    b.currentList =
        static_cast<int16_t>(CallDl<dl::CreateList>(DlIndex("KDL_create_list"), int32_t{kNone}));
    // The new list may have another number, so it is written over the request's own field for the
    // host to use from now on.
    Answer(c, stream::kDlClearList, b.currentList);
}

// Without a pick box, or without a view, the answer is the one for nothing.
void Pick(Command& c) {
    // Without the module the answer field is left untouched, unlike the case of a missing box or
    // view.
    if (!Loaded()) {
        return;
    }
    const DlBridgeState& b = Bridge();
    int32_t tag = stream::kDlPickNothing;
    if (b.pickBoxSet && HasActiveView()) {
        tag = CallDl<dl::PickTag>(DlIndex("KDL_pick_tag"), stream::kDlPickNothing,
                                  int32_t{b.currentList});
    }
    stream::WriteI32(c.record.data(), stream::kDlPickAnswer, tag);
}

// A value whose 16-bit form is negative is replaced: 40000 becomes -25536 and so gives
// kDlStatusNegative, while 30000 passes unchanged.
int16_t NonNegativeOr(int32_t kilobytes) {
    const auto value = static_cast<int16_t>(kilobytes);
    return value < 0 ? stream::kDlStatusNegative : value;
}

void Status(Command& c) {
    if (!Loaded()) {
        Answer(c, stream::kDlStatusTotal, 0);
        Answer(c, stream::kDlStatusFree, 0);
        return;
    }
    win32::MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    win32::GlobalMemoryStatus(&status);
    const auto total = static_cast<uint16_t>(status.dwTotalPhys / kKilobyte);
    const auto used =
        static_cast<uint16_t>((status.dwTotalVirtual - status.dwAvailVirtual) / kKilobyte);
    Answer(c, stream::kDlStatusFree, NonNegativeOr(total - used));
    Answer(c, stream::kDlStatusTotal, NonNegativeOr(total));
}

// Releasing the window the module draws into closes the module, so that it
// never draws into a window that is gone.
void InstanceReleased(ServerInstance& instance) {
    // The release of an instance with another window leaves the module open.
    if (Bridge().dlOpen && Bridge().openedFor == instance.libWindow) {
        CloseModule(instance);
    }
}

// The two codes bound to DoNothing are accepted without any effect. Of the instance hooks only the
// second slot is used.
const bool kRegistered =
    (RegisterHandler(stream::kCodeDlCreateDl, &CreateList),
     RegisterHandler(stream::kCodeDlSelect, &Select),
     RegisterHandler(stream::kCodeDlCreateWinvwp, &CreateView),
     RegisterHandler(stream::kCodeDlWinvwpActive, &ActivateView),
     RegisterHandler(stream::kCodeDlSetPickid, &SetPickId),
     RegisterHandler(stream::kCodeDlSetColor, &SetColour),
     RegisterHandler(stream::kCodeDlSetWinvwp, &SetView),
     RegisterHandler(stream::kCodeDlSetPickbox, &SetPickBox),
     RegisterHandler(stream::kCodeDlStart, &Start), RegisterHandler(stream::kCodeDlStop, &Stop),
     RegisterHandler(stream::kCodeDlDelPickid, &DeletePickId),
     RegisterHandler(stream::kCodeDlClear, &Clear), RegisterHandler(stream::kCodeDlPick, &Pick),
     RegisterHandler(stream::kCodeDlWinvwpFrozen, &DoNothing),
     RegisterHandler(stream::kCodeDlStatus, &Status), RegisterHandler(stream::kCodeDlOpen, &Open),
     RegisterHandler(stream::kCodeDlClose, &Close),
     RegisterHandler(stream::kCodeDlQdrvcap, &DoNothing),
     RegisterInstanceHooks(InstanceHooks{nullptr, &InstanceReleased, nullptr}), true);

}  // namespace

// One state serves all instances, since the module is open for one window at a time. Being a local
// static, it is built on the first call and does not depend on the order of static initialisation.
DlBridgeState& Bridge() {
    static DlBridgeState state;
    return state;
}

// Checks the range first, then asks the module: the view exists if KDL_view_get returns the same
// number. The geometry is needed for the call only. Callers test Loaded() beforehand.
bool HasActiveView() {
    const int16_t view = Bridge().currentView;
    if (view < 0 || view >= dl::kViewCount) {
        return false;
    }
    dl::ViewGeometry geometry{};
    return CallDl<dl::ViewGet>(DlIndex("KDL_view_get"), int32_t{kNone}, int32_t{view}, &geometry) ==
           view;
}

void ForgetPositions() {
    Bridge().insertPos = nullptr;
}

void EndPick() {
    Bridge().pickBoxSet = false;
}

void CloseModule(ServerInstance& instance) {
    DlBridgeState& b = Bridge();
    // Makes a second close harmless, for example when the host closes the module and the window is
    // released afterwards.
    if (!b.dlOpen) {
        return;
    }
    b.dlOpen = false;
    // The view has to be deleted while the module is still open and bound; only then is the module
    // closed, and last of all unbound.
    if (instance.dlView != kNoView) {
        CallDl<dl::ViewDelete>(DlIndex("KDL_view_delete"), 0, instance.dlView);
    }
    instance.dlView = kNoView;
    CallDlVoid<dl::ModulClose>(DlIndex("KDL_modul_close"));
    UnbindRow(kRowDl);
    // From here on the handlers that test Loaded() refuse to call the module until the next Open.
    Server().dlLoaded = false;
    b.openedFor = nullptr;
    ForgetPositions();
    EndPick();
}

}  // namespace kdx::server::displaylist

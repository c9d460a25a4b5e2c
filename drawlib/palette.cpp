// Palette maps shared between windows, the palette set-up on palette devices
// and deeper screens, and the pass-through palette entries.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "kdx/export.h"
#include "kdx/heap.h"
#include "kdx/win32.h"
#include "lib_private.h"
#include "module_private.h"

namespace kdx::drawlib {
namespace {

// Sets palettes for windows and keeps the maps that turn a window's colour indices into table
// values. LIB_SetPaletExt does the full work: it reads the caller's colours, on an 8-bit screen
// loads the system palette and matches against it, chooses a map for the window and then updates
// every window. Maps sit in one linked list in Lib().palette and count their users, so a map is
// freed when its last window leaves it. The other entries pass colours through to KDX_HW, ask for
// a clearing of the system palette, or share a map by hand.
constexpr win32::WORD kPaletteVersion = 0x300;
constexpr int32_t kPaletteDeviceBits = 8;
// PC_NOCOLLAPSE asks for an unused system entry of its own and not a match with an equal colour
// already there.
constexpr win32::BYTE kOwnEntry = win32::PC_NOCOLLAPSE;
constexpr win32::BYTE kStaticEntry = 0;
constexpr size_t kLogPaletteHeader = 4;

using Entries = std::array<win32::PALETTEENTRY, kPaletteSize>;

// A logical palette of 256 entries, laid out as LOGPALETTE.
struct FullPalette {
    win32::WORD palVersion = kPaletteVersion;
    win32::WORD palNumEntries = kPaletteSize;
    Entries palPalEntry{};
};
// Create hands this struct to Windows as a LOGPALETTE, so the entries must follow the two leading
// words without a gap.
static_assert(offsetof(FullPalette, palPalEntry) == kLogPaletteHeader);

// The caller owns the handle and must delete it; it is 0 when Windows cannot create the palette.
win32::HPALETTE Create(const Entries& entries) {
    FullPalette palette;
    palette.palPalEntry = entries;
    return win32::CreatePalette(reinterpret_cast<const win32::LOGPALETTE*>(&palette));
}

// A palette this call created: deleted when the call ends.
class OwnedPalette {
  public:
    OwnedPalette() = default;
    explicit OwnedPalette(win32::HPALETTE handle) : handle_(handle) {}
    OwnedPalette(const OwnedPalette&) = delete;
    OwnedPalette& operator=(const OwnedPalette&) = delete;
    // Swaps, so the handle held before goes to the temporary and is deleted with it.
    OwnedPalette& operator=(OwnedPalette&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~OwnedPalette() {
        if (handle_ != 0) {
            win32::DeleteObject(handle_);
        }
    }
    win32::HPALETTE get() const { return handle_; }

  private:
    win32::HPALETTE handle_ = 0;
};

// A device context of the whole screen, released when the scope ends.
class ScreenDc {
  public:
    // The context can be 0; users that depend on it test get().
    ScreenDc() : dc_(win32::GetDC(0)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        if (dc_ != 0) {
            win32::ReleaseDC(0, dc_);
        }
    }
    win32::HDC get() const { return dc_; }

  private:
    win32::HDC dc_;
};

// The busy counter, raised for the length of one LIB_SetPaletExt.
class BusyGuard {
  public:
    BusyGuard() { ++Lib().palette.busy; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    ~BusyGuard() { --Lib().palette.busy; }
};

// The previous palette is selected again at the end, so the given one is no longer held by the
// context and may be deleted afterwards.
void Realize(win32::HDC dc, win32::HPALETTE palette, win32::BOOL background) {
    if (dc == 0 || palette == 0) {
        return;
    }
    const win32::HPALETTE previous = win32::SelectPalette(dc, palette, background);
    win32::RealizePalette(dc);
    win32::SelectPalette(dc, previous, background);
}

// The caller's colours: at most 256 entries of a logical palette.
struct Colours {
    Entries entries{};
    int32_t count = 0;
};

Colours ReadColours(const win32::LOGPALETTE* logical) {
    Colours colours;
    if (logical == nullptr) {
        return colours;
    }
    // A larger palette is cut to its first 256 colours. The copy trusts palNumEntries, so the
    // caller's block must really hold that many entries; a null palette counts as 0 colours.
    colours.count = std::min<int32_t>(logical->palNumEntries, kPaletteSize);
    std::memcpy(colours.entries.data(),
                reinterpret_cast<const uint8_t*>(logical) + kLogPaletteHeader,
                static_cast<size_t>(colours.count) * sizeof(win32::PALETTEENTRY));
    return colours;
}

void ClearSystemPalette() {
    Entries black{};
    for (win32::PALETTEENTRY& e : black) {
        // Without the flag all 256 blacks would be matched to a single system entry, and the rest
        // would keep their colours.
        e = win32::PALETTEENTRY{0, 0, 0, kOwnEntry};
    }
    const ScreenDc screen;
    if (screen.get() == 0) {
        return;
    }
    const OwnedPalette palette(Create(black));
    if (palette.get() != 0) {
        const win32::HPALETTE previous = win32::SelectPalette(screen.get(), palette.get(), 0);
        win32::RealizePalette(screen.get());
        // Deselected before the scope ends, because the palette is deleted then, ahead of the
        // screen context, which was declared first.
        win32::SelectPalette(screen.get(), previous, 0);
    }
}

win32::PALETTEENTRY WithFlags(win32::PALETTEENTRY e, win32::BYTE flags) {
    e.peFlags = flags;
    return e;
}

// The set-up palette that puts the caller's colours into the free system entries.
Entries SetupEntries(win32::HDC screen, const Colours& colours) {
    Entries p{};
    const int32_t n = colours.count;
    // With the static colours switched off, every entry between the first and the last is free;
    // those two are kept as black and white.
    if (win32::GetSystemPaletteUse(screen) == win32::SYSPAL_NOSTATIC) {
        for (int32_t i = 0; i < kPaletteSize; ++i) {
            p[static_cast<size_t>(i)] =
                i < n ? WithFlags(colours.entries[static_cast<size_t>(i)], kOwnEntry)
                      : win32::PALETTEENTRY{0, 0, 0, kOwnEntry};
        }
        // Written after the loop on purpose: black and white replace whatever colours the caller
        // had at 0 and 255.
        p.front() = win32::PALETTEENTRY{0, 0, 0, kStaticEntry};
        p.back() = win32::PALETTEENTRY{255, 255, 255, kStaticEntry};
        return p;
    }
    // Half of the static colours lie at each end: 20 give s = 10, so 0 to 9 and 246 to 255 stay
    // with the system and 256 caller colours fill 10 to 245. A device that reports -1 ends up with
    // 0.
    const int32_t s =
        std::clamp(win32::GetDeviceCaps(screen, win32::NUMCOLORS) / 2, 0, kPaletteSize / 2);
    Entries system{};
    win32::GetSystemPaletteEntries(screen, 0, kPaletteSize, system.data());
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        const auto k = static_cast<size_t>(i);
        if (i < s || i >= kPaletteSize - s) {
            p[k] = WithFlags(system[k], kStaticEntry);
        } else if (i < n - s) {
            p[k] = WithFlags(colours.entries[k], kOwnEntry);
        } else {
            p[k] = WithFlags(system[k], kOwnEntry);
        }
    }
    return p;
}

// Unlinks and deletes whatever the use count says, and does not touch the windows; the caller must
// see that no window still points here.
void FreeMap(PaletteMap* map) {
    PaletteState& state = Lib().palette;
    if (map->previous != nullptr) {
        map->previous->next = map->next;
    } else if (state.maps == map) {
        state.maps = map->next;
    }
    if (map->next != nullptr) {
        map->next->previous = map->previous;
    }
    delete map;
}

// Gives up one use of the map; answers whether the map still exists.
bool DropUse(PaletteMap* map) {
    if (--map->uses > 0) {
        return true;
    }
    FreeMap(map);
    return false;
}

// Puts the new map at the head of the list without counting a use; the caller does that. Without
// identity the table is left for FillNearest to write.
PaletteMap* NewMap(win32::HPALETTE key, bool identity) {
    auto* map = kdx::heap::New<PaletteMap>();
    if (map == nullptr) {
        return nullptr;
    }
    if (identity) {
        for (int32_t i = 0; i < kPaletteSize; ++i) {
            map->table[static_cast<size_t>(i)] = i;
        }
    }
    map->key = key;
    PaletteState& state = Lib().palette;
    map->next = state.maps;
    if (state.maps != nullptr) {
        state.maps->previous = map;
    }
    state.maps = map;
    return map;
}

// Step 6: the window's map for this palette, shared with the windows that
// used its previous one.
void ChooseMap(LibWindow& w, win32::HPALETTE hpal, bool paletteDevice) {
    PaletteMap* const old = w.paletteMap;
    w.paletteMap = nullptr;
    // The old use goes before the search, so a map used by this window alone is freed and not
    // found again. From then on old may be followed only while oldLives is true.
    const bool oldLives = old != nullptr && DropUse(old);
    PaletteMap* map = nullptr;
    if (paletteDevice) {
        // On a palette device a map belongs to one palette handle, so windows with the same hpal
        // share it.
        for (PaletteMap* it = Lib().palette.maps; it != nullptr && map == nullptr; it = it->next) {
            map = it->key == hpal ? it : nullptr;
        }
    } else {
        map = Lib().palette.maps;  // every window shares one identity map
    }
    if (map == nullptr) {
        map = NewMap(hpal, !paletteDevice);
    }
    if (map == nullptr) {
        return;  // no memory: the window goes on without a map
    }
    ++map->uses;
    w.paletteMap = map;
    // oldLives is tested first: a new map could have been given the address of the freed one, and
    // equal pointers would then prove nothing.
    if (!oldLives || old == map) {
        return;
    }
    // The windows still on the released map follow to the new one; each move
    // gives up its use of the old map, which goes with its last user.
    bool lives = true;
    for (LibWindow* it = Lib().windows; it != nullptr && lives; it = it->next) {
        if (it->paletteMap == old) {
            it->paletteMap = map;
            ++map->uses;
            // With three users, the call above leaves two; the first window moved leaves one, the
            // second leaves none. The map is then freed and the loop ends, so old is not used
            // again.
            lives = DropUse(old);
        }
    }
}

// Step 7 on a palette device: nearest system entry for each colour.
int32_t FillNearest(PaletteMap& map, const Colours& colours, win32::HPALETTE system) {
    int32_t changed = 0;
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        const auto k = static_cast<size_t>(i);
        if (i >= colours.count) {
            map.table[k] = i;
            continue;
        }
        const win32::PALETTEENTRY& c = colours.entries[k];
        const auto v = static_cast<int32_t>(
            win32::GetNearestPaletteIndex(system, win32::RGB(c.peRed, c.peGreen, c.peBlue)));
        if (map.table[k] != v) {
            ++changed;
        }
        map.table[k] = v;
    }
    return changed;
}

bool IndexIn(int32_t index, int32_t count) {
    return index >= 0 && index < count;
}

// Step 8: colours of every window translated again, colour tables set.
void UpdateWindows(win32::HPALETTE hpal, const Entries& table) {
    const HwEntries& hw = Lib().hw;
    for (LibWindow* it = Lib().windows; it != nullptr; it = it->next) {
        const PaletteMap* map = it->paletteMap;
        // A negative index has no entry to translate; it keeps its colour.
        if (map != nullptr && IndexIn(it->fcolorIndex, map->count) &&
            IndexIn(it->bcolorIndex, map->count)) {
            it->fcolor = map->table[static_cast<size_t>(it->fcolorIndex)];
            it->bcolor = map->table[static_cast<size_t>(it->bcolorIndex)];
        }
        hw.SetPalet(it->surface, hpal, kPaletteSize, 0,
                    reinterpret_cast<const uint8_t*>(table.data()));
    }
}

// Works in a fixed order: system palette, colour table, map, windows. Each step uses what the one
// before has left, and the result is the number of changed map entries, always 0 on a deeper
// screen.
int32_t BuildPalette(LibWindow& w, win32::HPALETTE hpal, const win32::LOGPALETTE* logical) {
    LibState& lib = Lib();
    // KDX_HW may answer 0; the palette steps on this context are then skipped, but the map and the
    // tables are still set.
    const auto dc =
        static_cast<win32::HDC>(lib.hw.GetHandle(reinterpret_cast<intptr_t>(w.surface), kHandleDc));
    const Colours colours = ReadColours(logical);
    const bool paletteDevice = w.info.screenBitsPerPixel == kPaletteDeviceBits;
    Entries table{};
    OwnedPalette setup;
    OwnedPalette system;
    win32::HPALETTE nearest = hpal;
    if (paletteDevice) {
        const ScreenDc screen;
        if (lib.palette.clearFirst) {
            // Put down at once, so the clearing and the set-up palette are done only once until
            // LIB_ClearSystemPalet asks again.
            lib.palette.clearFirst = false;
            ClearSystemPalette();
            // The caller's palette stays selected in the window's context.
            if (dc != 0) {
                win32::SelectPalette(dc, hpal, 0);
                win32::RealizePalette(dc);
            }
            setup = OwnedPalette(Create(SetupEntries(screen.get(), colours)));
            Realize(dc, setup.get(), 1);
        }
        // Read back after realizing, because only now is it known which colours the system palette
        // really holds.
        win32::GetSystemPaletteEntries(screen.get(), 0, kPaletteSize, table.data());
        for (win32::PALETTEENTRY& e : table) {
            e.peFlags = 0;
        }
        // A logical copy of the system palette in the same order, so the nearest index found in it
        // is also the position in the system palette.
        system = OwnedPalette(Create(table));
        nearest = system.get();
    } else {
        // Entries beyond the caller's colours stay zero, which is black.
        std::copy_n(colours.entries.begin(), colours.count, table.begin());
    }
    lib.hw.SetPalet(w.surface, hpal, kPaletteSize, 0,
                    reinterpret_cast<const uint8_t*>(table.data()));
    ChooseMap(w, hpal, paletteDevice);
    int32_t changed = 0;
    if (w.paletteMap != nullptr) {
        // Must be set before UpdateWindows, which checks the windows' indices against it. It
        // applies to all windows sharing the map.
        w.paletteMap->count = colours.count;
        if (paletteDevice) {
            changed = FillNearest(*w.paletteMap, colours, nearest);
        }
    }
    UpdateWindows(hpal, table);
    Realize(dc, hpal, 1);
    return changed;
}

}  // namespace

void ReleasePaletteMap(LibWindow& w) {
    if (w.paletteMap != nullptr) {
        DropUse(w.paletteMap);
        w.paletteMap = nullptr;
    }
}

// Frees the maps without regard to their use counts, so the windows' pointers are cleared
// afterwards; a later release then finds nothing to give up.
void FreeAllPaletteMaps() {
    PaletteState& state = Lib().palette;
    while (state.maps != nullptr) {
        // The head has no predecessor, so FreeMap moves state.maps on to the next map each time.
        FreeMap(state.maps);
    }
    for (LibWindow* it = Lib().windows; it != nullptr; it = it->next) {
        it->paletteMap = nullptr;
    }
}

}  // namespace kdx::drawlib

using namespace kdx;
using namespace kdx::drawlib;

// Answers the number of changed map entries, and 0 whenever nothing is built: for an unregistered
// window, a nested call, a refresh or a null palette.
KDX_EXPORT int32_t LIB_SetPaletExt(LibWindow* w, win32::HPALETTE hpal,
                                   const win32::LOGPALETTE* logical, int32_t /*unused*/,
                                   int32_t refresh) {
    w = Registered(w);
    if (w == nullptr || Lib().palette.busy != 0) {
        return 0;  // re-entered through a palette message: nothing is done
    }
    const BusyGuard busy;
    // A refresh only flushes the window, with no rectangle given; palettes and maps stay as they
    // are.
    if (refresh != 0) {
        Lib().hw.Flush(w->surface, nullptr);
        return 0;
    }
    if (hpal == 0) {
        return 0;
    }
    return BuildPalette(*w, hpal, logical);
}

// Mode 0 clears now. Any other mode only sets the flag, and the clearing waits for the next
// LIB_SetPaletExt that builds a palette on an 8-bit screen.
KDX_EXPORT void LIB_ClearSystemPalet(LibWindow* /*w*/, int32_t mode) {
    if (mode == 0) {
        ClearSystemPalette();
    } else {
        Lib().palette.clearFirst = true;
    }
}

// Answers 1 in every case, also when the window or the entries are missing, so the caller cannot
// tell from it whether KDX_HW took the colours.
KDX_EXPORT int32_t LIB_SetPalet(LibWindow* w, win32::HPALETTE hpal, int32_t count, int32_t first,
                                const uint8_t* entries) {
    w = Registered(w);
    if (w != nullptr && entries != nullptr) {
        Lib().hw.SetPalet(w->surface, hpal, count, first, entries);
    }
    return 1;
}

KDX_EXPORT int32_t LIB_SetPaletEntry(LibWindow* w, win32::HPALETTE hpal, int32_t index,
                                     uint32_t entry) {
    w = Registered(w);
    if (w == nullptr) {
        return 0;
    }
    // Split low byte first, which is the order red, green, blue, flags: 0x00FF8040 becomes 40 80
    // FF 00. Unlike LIB_SetPalet, the answer of KDX_HW is passed on.
    const std::array<uint8_t, 4> bytes{
        static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8),
        static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 24)};
    return Lib().hw.SetPalet(w->surface, hpal, 1, index, bytes.data());
}

// Reads from entry 0 onward and answers 0 in every case; when the window is not registered, the
// caller's buffer is left unchanged.
KDX_EXPORT int32_t LIB_GetPalet(LibWindow* w, int32_t count, uint8_t* entries) {
    w = Registered(w);
    if (w != nullptr && entries != nullptr) {
        Lib().hw.GetPalet(w->surface, count, 0, entries);
    }
    return 0;
}

KDX_EXPORT int32_t LIB_GetPaletEntry(LibWindow* w, int32_t index, uint8_t* entry) {
    w = Registered(w);
    if (w != nullptr && entry != nullptr) {
        Lib().hw.GetPalet(w->surface, 1, index, entry);
    }
    return 0;
}

// Mode 1 makes w share the map of the other window, mode 2 gives up its map, and any other mode
// only asks. The pointer returned is not counted as a use, so it is good only while some window
// keeps the map.
KDX_EXPORT PaletteMap* LIB_PalTransTable(LibWindow* w, LibWindow* other, int32_t mode) {
    constexpr int32_t kShareOther = 1;
    constexpr int32_t kDropMap = 2;
    w = Registered(w);
    if (w == nullptr) {
        return nullptr;
    }
    if (mode == kShareOther) {
        other = Registered(other);
        // An unregistered other window, or one without a map, leaves w without a map as well.
        PaletteMap* const map = other != nullptr ? other->paletteMap : nullptr;
        if (map != nullptr) {
            ++map->uses;  // taken before w gives up its own, which may be the same map
        }
        ReleasePaletteMap(*w);
        w->paletteMap = map;
    } else if (mode == kDropMap) {
        ReleasePaletteMap(*w);
    }
    return w->paletteMap;
}

// Palettes, the palette manager of the palette device, and colour resolution.
//
// The system palette has 256 entries. Under SYSPAL_STATIC the twenty static
// colours are reserved at 0-9 and 246-255; under SYSPAL_NOSTATIC only black at 0
// and white at 255. A palette realised in the foreground first gives back every
// entry that is not reserved, then maps its entries in order: PC_EXPLICIT names
// a system entry; PC_NOCOLLAPSE (and PC_RESERVED) take the lowest free entry;
// any other entry reuses an exact colour among the reserved entries and those
// it has taken already, or else takes the lowest free entry. With no entry
// left, the nearest entry in use serves. A palette realised in the background
// changes nothing and maps every entry to the nearest system entry.
#include <algorithm>
#include <climits>

#include "kdx/host.h"
#include "window/window_system.h"

namespace kdx::window {
namespace {

// The order matters: StaticSlot sends the first ten to the bottom of the system palette and the
// last ten to the top, which puts black at 0 and white at 255.
constexpr std::array<PALETTEENTRY, kStaticColours> kStaticColourTable = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};
constexpr int kLowStatics = kStaticColours / 2;
// The top byte of a COLORREF tells how to read the rest: 1 is an index into the logical palette, 2
// a colour to be matched in that palette.
constexpr int kColourKindShift = 24;
constexpr COLORREF kPaletteIndexKind = 0x01;
constexpr COLORREF kPaletteRgbKind = 0x02;
constexpr COLORREF kRgbMask = 0x00FFFFFF;

// The system entry that holds static colour k.
int StaticSlot(int k) {
    // k = 9 stays at 9, k = 10 goes to 256 - 20 + 10 = 246 and k = 19 to 255.
    return k < kLowStatics ? k : kPaletteSize - kStaticColours + k;
}

// Compares colour only; peFlags says how an entry is mapped and plays no part in what is shown.
bool SameColour(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

PALETTEENTRY EntryOf(COLORREF colour) {
    return PALETTEENTRY{GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
}

COLORREF ColourOf(const PALETTEENTRY& e) {
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// Squared distance, which orders colours as the true distance would. The largest value, 3 * 255 *
// 255 = 195075, fits an int easily.
uint32_t Distance(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    const int dr = a.peRed - b.peRed;
    const int dg = a.peGreen - b.peGreen;
    const int db = a.peBlue - b.peBlue;
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// Nearest entry among those `usable` allows: reserved entries are looked at
// first, so an exact static colour wins over the same colour elsewhere.
template <class Usable>
int NearestEntry(const SystemPalette& sp, const PALETTEENTRY& wanted, Usable usable) {
    int best = -1;
    uint32_t bestDistance = UINT32_MAX;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kPaletteSize; ++i) {
            // Pass 0 admits reserved entries only, pass 1 the others.
            if (sp.reserved[i] != (pass == 0) || !usable(i)) {
                continue;
            }
            const uint32_t d = Distance(sp.colours[i], wanted);
            // The strict comparison lets the first entry seen keep a tie, which is what gives
            // reserved entries and then lower indices their precedence.
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
    }
    // Falls back to entry 0, reserved for black, when no entry was usable.
    return best < 0 ? 0 : best;
}

// Looks through the reserved entries and then the taken ones. A free entry that happens to hold
// the colour does not count, because a later palette entry could still claim and overwrite it.
// Returns -1 when there is no match.
int ExactInUse(const SystemPalette& sp, const PALETTEENTRY& wanted) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kPaletteSize; ++i) {
            const bool inPass = pass == 0 ? sp.reserved[i] : sp.taken[i];
            if (inPass && SameColour(sp.colours[i], wanted)) {
                return i;
            }
        }
    }
    return -1;
}

// The lowest entry neither reserved nor taken, or -1 when the palette is full. With nothing taken
// this is 10 under SYSPAL_STATIC and 1 under SYSPAL_NOSTATIC.
int FirstFree(const SystemPalette& sp) {
    for (int i = 0; i < kPaletteSize; ++i) {
        if (!sp.reserved[i] && !sp.taken[i]) {
            return i;
        }
    }
    return -1;
}

uint8_t ExplicitIndex(const PALETTEENTRY& e) {
    // The low word of a PC_EXPLICIT entry names the hardware entry.
    return static_cast<uint8_t>(e.peRed);
}

// Under SYSPAL_STATIC, a palette of black, (10, 20, 30) and (10, 20, 30) again, all without flags,
// maps to 0, 10 and 10: black is reserved, the second entry takes the first free slot and the
// third reuses it. The result counts system entries whose colour changed, not entries mapped.
UINT RealiseForeground(SystemPalette& sp, Palette& palette) {
    // Only the claims are dropped; the colours stay until overwritten. Realising the same palette
    // twice in a row therefore lands on the same slots and reports no change the second time.
    sp.taken.fill(false);
    UINT changed = 0;
    palette.toSystem.assign(palette.entries.size(), 0);
    for (size_t k = 0; k < palette.entries.size(); ++k) {
        const PALETTEENTRY& e = palette.entries[k];
        if ((e.peFlags & PC_EXPLICIT) != 0) {
            palette.toSystem[k] = ExplicitIndex(e);
            continue;
        }
        // Entries with either flag skip the search for an equal colour, so they get a slot of
        // their own while one is free.
        if ((e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)) == 0) {
            const int exact = ExactInUse(sp, e);
            if (exact >= 0) {
                palette.toSystem[k] = static_cast<uint8_t>(exact);
                continue;
            }
        }
        const int j = FirstFree(sp);
        if (j < 0) {
            // No slot is left, so the search covers exactly the entries in use, including those
            // this palette has claimed so far.
            palette.toSystem[k] = static_cast<uint8_t>(
                NearestEntry(sp, e, [&](int i) { return sp.reserved[i] || sp.taken[i]; }));
            continue;
        }
        sp.taken[j] = true;
        // The slot is claimed either way, but only a different colour counts as a change.
        if (!SameColour(sp.colours[j], e)) {
            sp.colours[j] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
            ++changed;
        }
        palette.toSystem[k] = static_cast<uint8_t>(j);
    }
    palette.realised = true;
    if (changed > 0) {
        // A new serial makes NearestSystemIndex drop its cached matches.
        ++sp.serial;
    }
    return changed;
}

// Records where each colour lies in the system palette as it stands now. A later change to the
// system palette does not update this mapping; the palette has to be realised again.
void RealiseBackground(WindowSystem& ws, Palette& palette) {
    palette.toSystem.assign(palette.entries.size(), 0);
    for (size_t k = 0; k < palette.entries.size(); ++k) {
        const PALETTEENTRY& e = palette.entries[k];
        palette.toSystem[k] =
            (e.peFlags & PC_EXPLICIT) != 0 ? ExplicitIndex(e) : NearestSystemIndex(ws, ColourOf(e));
    }
    palette.realised = true;
}

const Palette& DcPalette(WindowSystem& ws, const DeviceContext* dc) {
    GdiObject* object =
        FindObjectOf(ws, dc != nullptr ? dc->palette : ws.defaultPalette, ObjectKind::kPalette);
    // Covers a device context whose palette handle no longer names a palette. The default palette
    // is a stock object, which DeleteObject never removes, so the second lookup relies on finding
    // it.
    if (object == nullptr) {
        object = FindObjectOf(ws, ws.defaultPalette, ObjectKind::kPalette);
    }
    return object->palette;
}

// Returns -1 only for a palette without entries; among equally near entries the lowest index wins.
int NearestInPalette(const Palette& palette, COLORREF colour) {
    const PALETTEENTRY wanted = EntryOf(colour);
    int best = -1;
    uint32_t bestDistance = UINT32_MAX;
    for (size_t i = 0; i < palette.entries.size(); ++i) {
        const uint32_t d = Distance(palette.entries[i], wanted);
        if (d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

uint32_t PackTrueColour(PixelFormat format, COLORREF c) {
    const uint32_t r = GetRValue(c);
    const uint32_t g = GetGValue(c);
    const uint32_t b = GetBValue(c);
    if (format == PixelFormat::kRgb565) {
        // Keeps the top 5, 6 and 5 bits: RGB(255, 128, 8) gives 31, 32 and 1, packed as 0xFC01.
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    }
    return (r << 16) | (g << 8) | b;
}

COLORREF UnpackTrueColour(PixelFormat format, uint32_t v) {
    if (format == PixelFormat::kRgb565) {
        const uint32_t r5 = (v >> 11) & 0x1F;
        const uint32_t g6 = (v >> 5) & 0x3F;
        const uint32_t b5 = v & 0x1F;
        // The top bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255 and 0 stays 0. Values between need not survive a round trip, as green 128
        // is stored as 32 and comes back as 130.
        return RGB(static_cast<BYTE>((r5 << 3) | (r5 >> 2)),
                   static_cast<BYTE>((g6 << 2) | (g6 >> 4)),
                   static_cast<BYTE>((b5 << 3) | (b5 >> 2)));
    }
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

// The plain colour a COLORREF stands for in a device context.
COLORREF PlainColour(WindowSystem& ws, const DeviceContext* dc, COLORREF colour) {
    const COLORREF kind = colour >> kColourKindShift;
    // For a palette-RGB colour only the plain RGB part is kept; the logical palette is consulted
    // for index colours alone.
    if (kind != kPaletteIndexKind) {
        return colour & kRgbMask;
    }
    const Palette& palette = DcPalette(ws, dc);
    const size_t index = colour & 0xFFFF;
    // An index beyond the palette's end gives black.
    return index < palette.entries.size() ? ColourOf(palette.entries[index]) : kBlack;
}

// A plain RGB colour is matched against the system palette directly. The two palette kinds first
// choose a logical entry and then follow the mapping made when the palette was realised.
uint8_t PaletteDeviceIndex(WindowSystem& ws, const DeviceContext* dc, COLORREF colour) {
    const COLORREF kind = colour >> kColourKindShift;
    if (kind != kPaletteIndexKind && kind != kPaletteRgbKind) {
        return NearestSystemIndex(ws, colour & kRgbMask);
    }
    const Palette& palette = DcPalette(ws, dc);
    const int index = kind == kPaletteIndexKind ? static_cast<int>(colour & 0xFFFF)
                                                : NearestInPalette(palette, colour & kRgbMask);
    // An index past the end, or a palette with nothing to match, gives system entry 0, which is
    // reserved for black.
    if (index < 0 || static_cast<size_t>(index) >= palette.entries.size()) {
        return 0;
    }
    if (palette.realised && static_cast<size_t>(index) < palette.toSystem.size()) {
        return palette.toSystem[index];
    }
    // Without a current mapping the entry's colour is matched against the system palette as it is
    // now.
    return NearestSystemIndex(ws, ColourOf(palette.entries[index]));
}

bool IsMonochromeWhite(COLORREF c) {
    // Nearer to white than to black by luminance (weights 30/59/11).
    const int luminance = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
    // The weights add up to 100, so the sum runs from 0 to 25500. Grey 128 gives exactly 12800 and
    // counts as white; pure red gives 7650 and is black, pure green 15045 and is white.
    return luminance >= 128 * 100;
}

}  // namespace

// Returns the system palette to the static colours with all other entries black and unclaimed,
// then refills the default palette to match.
void ResetSystemPalette(WindowSystem& ws) {
    SystemPalette& sp = ws.systemPalette;
    sp.colours.fill(PALETTEENTRY{0, 0, 0, 0});
    sp.reserved.fill(false);
    sp.taken.fill(false);
    for (int k = 0; k < kStaticColours; ++k) {
        sp.colours[StaticSlot(k)] = kStaticColourTable[k];
        sp.reserved[StaticSlot(k)] = true;
    }
    sp.use = SYSPAL_STATIC;
    ++sp.serial;

    GdiObject* object = FindObjectOf(ws, ws.defaultPalette, ObjectKind::kPalette);
    if (object != nullptr) {
        Palette& palette = object->palette;
        palette.entries.assign(kStaticColourTable.begin(), kStaticColourTable.end());
        palette.toSystem.resize(kStaticColours);
        // The mapping is written directly because RealizePalette returns early for stock palettes
        // and would never build it.
        for (int k = 0; k < kStaticColours; ++k) {
            palette.toSystem[k] = static_cast<uint8_t>(StaticSlot(k));
        }
        palette.realised = true;
    }
}

uint8_t NearestSystemIndex(WindowSystem& ws, COLORREF colour) {
    SystemPalette& sp = ws.systemPalette;
    // The cache is valid for one serial only, so code that alters system colours or reservations
    // must raise the serial.
    if (sp.cacheSerial != sp.serial) {
        sp.cache.fill(SystemPalette::CacheSlot{});
        sp.cacheSerial = sp.serial;
    }
    // Adding 1 keeps key 0 out of use: black has key 1 and white 0x1000000.
    const uint32_t key = (colour & kRgbMask) + 1;
    // The multiplication mixes the colour bits, the shift keeps the top 12 and the remainder fits
    // them to the cache size.
    const uint32_t slot = ((key * 2654435761u) >> 20) % sp.cache.size();
    // The whole key is compared, so two colours that share a slot are never confused; the later
    // one simply replaces the earlier.
    if (sp.cache[slot].key == key) {
        return sp.cache[slot].index;
    }
    // Free entries are allowed as well, since they keep showing whatever colour they last held.
    const auto index =
        static_cast<uint8_t>(NearestEntry(sp, EntryOf(colour), [](int) { return true; }));
    sp.cache[slot] = SystemPalette::CacheSlot{key, index};
    return index;
}

// Turns a COLORREF into a raw pixel value: a system palette index, one bit, or packed channels,
// depending on the format. The device context matters only for colours that refer to its palette.
uint32_t ColourToDevice(WindowSystem& ws, const DeviceContext* dc, PixelFormat format,
                        COLORREF colour) {
    switch (format) {
        case PixelFormat::kIndex8:
            return PaletteDeviceIndex(ws, dc, colour);
        case PixelFormat::kMono:
            return IsMonochromeWhite(PlainColour(ws, dc, colour)) ? 1 : 0;
        case PixelFormat::kRgb565:
        case PixelFormat::kRgb888:
        case PixelFormat::kXrgb8888:
            break;
    }
    return PackTrueColour(format, PlainColour(ws, dc, colour));
}

COLORREF DeviceToColour(const WindowSystem& ws, PixelFormat format, uint32_t value) {
    switch (format) {
        case PixelFormat::kIndex8:
            // Reads the system palette as it is now, so the same pixel value can give another
            // colour after a realisation.
            return ColourOf(ws.systemPalette.colours[value & 0xFF]);
        case PixelFormat::kMono:
            return (value & 1) != 0 ? kWhite : kBlack;
        case PixelFormat::kRgb565:
        case PixelFormat::kRgb888:
        case PixelFormat::kXrgb8888:
            break;
    }
    return UnpackTrueColour(format, value);
}

}  // namespace kdx::window

namespace win32 {

using namespace kdx::window;

HPALETTE CreatePalette(const LOGPALETTE* logical) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    // An empty palette is refused here, so the searches and range checks on created palettes have
    // at least one entry to work with.
    if (logical == nullptr || logical->palVersion != kPaletteVersion ||
        logical->palNumEntries == 0 || logical->palNumEntries > kMaxPaletteEntries) {
        return 0;
    }
    auto object = std::make_unique<GdiObject>();
    object->kind = ObjectKind::kPalette;
    // The entries are copied, so the caller may release the structure after the call.
    object->palette.entries.assign(logical->palPalEntry,
                                   logical->palPalEntry + logical->palNumEntries);
    return AddObject(ws, std::move(object));
}

UINT SetPaletteEntries(HPALETTE handle, UINT start, UINT count, const PALETTEENTRY* entries) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    GdiObject* object = FindObjectOf(ws, handle, ObjectKind::kPalette);
    if (object == nullptr || object->stock || entries == nullptr) {
        return 0;
    }
    Palette& palette = object->palette;
    // Has to come before the subtraction below, which would wrap for a start past the end.
    if (start >= palette.entries.size()) {
        return 0;
    }
    // Clamps to the end of the palette: 16 entries, start 10 and count 20 write 6, and that number
    // is returned.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(palette.entries.size()) - start);
    std::copy(entries, entries + n, palette.entries.begin() + start);
    palette.realised = false;  // its colours reach the system palette at the next realisation
    return n;
}

UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* entries) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    GdiObject* object = FindObjectOf(ws, handle, ObjectKind::kPalette);
    if (object == nullptr) {
        return 0;
    }
    const Palette& palette = object->palette;
    const auto size = static_cast<UINT>(palette.entries.size());
    // Without a buffer the call is a query for the palette's size, whatever start and count say.
    if (entries == nullptr) {
        return size;
    }
    if (start >= size) {
        return 0;
    }
    const UINT n = std::min(count, size - start);
    std::copy(palette.entries.begin() + start, palette.entries.begin() + start + n, entries);
    return n;
}

HPALETTE SelectPalette(HDC handle, HPALETTE palette, BOOL forceBackground) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    DeviceContext* dc = FindDc(ws, handle);
    GdiObject* object = FindObjectOf(ws, palette, ObjectKind::kPalette);
    // Both handles are checked before anything changes, so a failed call leaves the old selection
    // intact.
    if (dc == nullptr || object == nullptr) {
        return 0;
    }
    const HPALETTE previous = dc->palette;
    if (GdiObject* old = FindObject(ws, previous); old != nullptr) {
        // The counts are what DeleteObject checks. Selecting the palette that is already selected
        // lowers and raises the same count, leaving it as it was.
        --old->selections;
    }
    ++object->selections;
    // Selecting does not touch the mapping; RealizePalette does that, using the background choice
    // stored below.
    dc->palette = palette;
    dc->paletteBackground = forceBackground != FALSE;
    return previous;
}

UINT RealizePalette(HDC handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr) {
        return GDI_ERROR;
    }
    GdiObject* object = FindObjectOf(ws, dc->palette, ObjectKind::kPalette);
    if (!IsPaletteDevice(ws) || object == nullptr || object->stock) {
        return 0;  // true colour shows every colour as it is; the default palette is static
    }
    // The foreground is the screen's, the foreground window's, or anyone's while
    // no window has it; memory DCs always realise in the background.
    const bool foreground =
        !dc->paletteBackground && dc->kind != DcKind::kMemory &&
        (dc->kind == DcKind::kScreen || dc->window == ws.foreground || ws.foreground == 0);
    // Background realisation alters no system entry, so it reports 0 and sends no message.
    if (!foreground) {
        RealiseBackground(ws, object->palette);
        return 0;
    }
    const UINT changed = RealiseForeground(ws.systemPalette, object->palette);
    if (changed > 0) {
        // Must precede the broadcast, because window procedures called from it may draw and need a
        // lookup built from the new colours.
        ws.dibLookup.valid = false;
        // Procedures run here and may delete the device context or the palette, so neither pointer
        // is used afterwards.
        BroadcastPaletteChanged(ws, dc->window);
    }
    return changed;
}

BOOL UnrealizeObject(HGDIOBJ handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    GdiObject* object = FindObjectOf(ws, handle, ObjectKind::kPalette);
    if (object == nullptr) {
        return FALSE;
    }
    // Clearing the flag makes drawing match this palette's colours one by one until it is realised
    // again. A stock palette is left as it is but still reports TRUE.
    if (!object->stock) {
        object->palette.realised = false;
    }
    return TRUE;
}

UINT GetSystemPaletteEntries(HDC handle, UINT start, UINT count, PALETTEENTRY* entries) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (FindDc(ws, handle) == nullptr || !IsPaletteDevice(ws)) {
        return 0;
    }
    if (entries == nullptr) {
        return kPaletteSize;
    }
    if (start >= kPaletteSize) {
        return 0;
    }
    const UINT n = std::min<UINT>(count, kPaletteSize - start);
    for (UINT i = 0; i < n; ++i) {
        const PALETTEENTRY& e = ws.systemPalette.colours[start + i];
        // Flags are given as 0: they belong to logical entries, not to the system palette.
        entries[i] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
    }
    return n;
}

// Asks only for a valid device context, so on a true-colour screen it still reports the recorded
// use.
UINT GetSystemPaletteUse(HDC handle) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (FindDc(ws, handle) == nullptr) {
        return SYSPAL_ERROR;
    }
    return ws.systemPalette.use;
}

UINT SetSystemPaletteUse(HDC handle, UINT use) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (FindDc(ws, handle) == nullptr || !IsPaletteDevice(ws) ||
        (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC)) {
        return SYSPAL_ERROR;
    }
    SystemPalette& sp = ws.systemPalette;
    const UINT previous = sp.use;
    // Returns before the serial is raised, so a repeated request does not throw away the caches.
    if (use == previous) {
        return previous;
    }
    // Black at 0 and white at 255 stay reserved under either use.
    for (int k = 1; k < kStaticColours - 1; ++k) {
        const int slot = StaticSlot(k);
        // A palette may have claimed the slot while it was not reserved; that claim ends here.
        sp.taken[slot] = false;
        sp.reserved[slot] = use == SYSPAL_STATIC;
        // Going back to static restores the colours at once. Going the other way leaves them in
        // place until a palette overwrites them.
        if (use == SYSPAL_STATIC) {
            sp.colours[slot] = kStaticColourTable[k];
        }
    }
    sp.use = use;
    // Needed even when no colour changed, because reservations decide which entry wins a tie in
    // NearestEntry.
    ++sp.serial;
    ws.dibLookup.valid = false;
    return previous;
}

UINT GetNearestPaletteIndex(HPALETTE handle, COLORREF colour) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    GdiObject* object = FindObjectOf(ws, handle, ObjectKind::kPalette);
    if (object == nullptr) {
        return CLR_INVALID;
    }
    // The top byte is masked off, so an index or palette-RGB colour is treated as plain RGB.
    const int index = NearestInPalette(object->palette, colour & kRgbMask);
    return index < 0 ? CLR_INVALID : static_cast<UINT>(index);
}

COLORREF GetNearestColor(HDC handle, COLORREF colour) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    DeviceContext* dc = FindDc(ws, handle);
    if (dc == nullptr) {
        return CLR_INVALID;
    }
    const Surface* surface = DcSurface(ws, *dc);
    // A device context without a surface is answered as though it had the screen's format.
    const PixelFormat format = surface != nullptr ? surface->format : ws.screen.format;
    // Converting to a pixel value and back shows what the device can hold: on a 5-6-5 surface,
    // green 128 comes back as 130.
    return DeviceToColour(ws, format, ColourToDevice(ws, dc, format, colour));
}

}  // namespace win32

using namespace kdx::window;

// Fills all 256 elements, so the caller's array must be that large. Returns 256, or 0 when there
// is no palette device or no array.
KDX_HOST_API int kdx_host_read_system_palette(uint32_t rgb[256]) {
    WindowSystem& ws = Ws();
    Lock lock(ws.lock);
    EnsureScreen(ws);
    if (rgb == nullptr || !IsPaletteDevice(ws)) {
        return 0;
    }
    for (int i = 0; i < kPaletteSize; ++i) {
        const PALETTEENTRY& e = ws.systemPalette.colours[i];
        // Red goes into bits 16 to 23 and blue into the lowest byte, the reverse of a COLORREF.
        rgb[i] = (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
    }
    return kPaletteSize;
}

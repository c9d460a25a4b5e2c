// Palette queries and entries (codes 5 to 8) and the page queries (9, 10, 12,
// 18, 30). The logical palette lives in the instance; nothing reaches the
// screen until the next realisation.
#include "library_calls.h"

namespace kdx::server::commands2d {
namespace {

constexpr int32_t kPageCount = 1;
constexpr int32_t kNothingSaved = 0;

// The entry of an index inside the 256 palette entries, or null.
win32::PALETTEENTRY* PaletteEntry(ServerInstance& instance, int32_t index) {
    if (index < 0 || index >= kPaletteEntries) {
        return nullptr;
    }
    return &instance.logicalPalette.palPalEntry[static_cast<size_t>(index)];
}

void QueryPaletteCapabilities(Command& c) {
    Answer(c, stream::kQpalcapKind, stream::kQpalcapKindValue);
    Answer(c, stream::kQpalcapDefined, c.instance.logicalPalette.palNumEntries);
    Answer(c, stream::kQpalcapMaxRed, stream::kQpalcapMaxValue);
    Answer(c, stream::kQpalcapMaxGreen, stream::kQpalcapMaxValue);
    Answer(c, stream::kQpalcapMaxBlue, stream::kQpalcapMaxValue);
}

// The low bytes of red, green and blue; the entry count grows to cover it.
void SetPaletteEntry(Command& c) {
    const int32_t index = Word(c, stream::kSpalrgbIndex);
    win32::PALETTEENTRY* entry = PaletteEntry(c.instance, index);
    if (entry == nullptr) {
        return;
    }
    entry->peRed = static_cast<uint8_t>(Word(c, stream::kSpalrgbRed));
    entry->peGreen = static_cast<uint8_t>(Word(c, stream::kSpalrgbGreen));
    entry->peBlue = static_cast<uint8_t>(Word(c, stream::kSpalrgbBlue));
    entry->peFlags = 0;
    uint16_t& count = c.instance.logicalPalette.palNumEntries;
    if (count < index + 1) {
        count = static_cast<uint16_t>(index + 1);
    }
}

// An index outside the palette leaves the answer fields as they were.
void QueryPaletteEntry(Command& c) {
    const win32::PALETTEENTRY* entry = PaletteEntry(c.instance, Word(c, stream::kQpalrgbIndex));
    if (entry == nullptr) {
        return;
    }
    Answer(c, stream::kQpalrgbRed, entry->peRed);
    Answer(c, stream::kQpalrgbGreen, entry->peGreen);
    Answer(c, stream::kQpalrgbBlue, entry->peBlue);
}

void QueryPaletteIndex(Command& c) {
    Answer(c, stream::kQpalidxAnswer, stream::kQpalidxValue);
}

void QueryPageCount(Command& c) {
    Answer(c, stream::kQpgnAnswer, kPageCount);
}

// The host asks this when it (re)starts drawing: the next batch begins with
// the palette handshake.
void QueryPageResolution(Command& c) {
    ServerInstance& instance = c.instance;
    instance.paletteRealizePending = 1;
    Answer(c, stream::kQpgresX0, 0);
    Answer(c, stream::kQpgresY0, 0);
    Answer(c, stream::kQpgresXMax, instance.config.width - 1);
    Answer(c, stream::kQpgresYMax, instance.config.height - 1);
}

// PGSAVE, PGREST and QPOLYGNCAP answer 0 in the same place.
void AnswerZero(Command& c) {
    static_assert(stream::kPgsaveAnswer == stream::kPgrestAnswer &&
                  stream::kPgsaveAnswer == stream::kQpolygncapAnswer);
    Answer(c, stream::kPgsaveAnswer, kNothingSaved);
}

const bool kRegistered = (RegisterHandler(stream::kCodeQpalcap, &QueryPaletteCapabilities),
                          RegisterHandler(stream::kCodeSpalrgb, &SetPaletteEntry),
                          RegisterHandler(stream::kCodeQpalrgb, &QueryPaletteEntry),
                          RegisterHandler(stream::kCodeQpalidx, &QueryPaletteIndex),
                          RegisterHandler(stream::kCodeQpgn, &QueryPageCount),
                          RegisterHandler(stream::kCodeQpgres, &QueryPageResolution),
                          RegisterHandler(stream::kCodePgsave, &AnswerZero),
                          RegisterHandler(stream::kCodePgrest, &AnswerZero),
                          RegisterHandler(stream::kCodeQpolygncap, &AnswerZero), true);

}  // namespace
}  // namespace kdx::server::commands2d

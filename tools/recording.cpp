// Reading and writing recordings. Every byte read comes from a file and is
// checked before use: a length that does not fit, a count that does not add
// up or a checksum that does not match ends the decoding at that entry.
#include "recording.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kdx/command_stream.h"

namespace kdx::tool::rec {
namespace {

using stream::ReadI32;
using stream::ReadU16;
using stream::ReadU32;

// Step by which DiffAnswers passes over equal bytes. It affects speed only, not which ranges are
// found.
constexpr size_t kDiffBlock = 64;
// Entries go out in large writes: a batch entry is up to about 16 KB.
constexpr size_t kWriteBuffer = 1 << 20;

uint64_t ReadU64(const void* p, size_t offset) {
    return uint64_t{ReadU32(p, offset)} | (uint64_t{ReadU32(p, offset + 4)} << 32);
}

// Low byte first whatever the machine's own order: 0x1234 goes out as 34 12. The wider writers
// below keep the same order.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}

// The inner call fetches zlib's starting value. An empty payload gives 0, the same as WriteEntry
// gets by skipping empty parts.
uint32_t Crc32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string Hex(uint64_t value) {
    // The longest text is "0x", 16 digits and the closing zero, 19 characters in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A batch payload: its fixed part, the records, then the answer ranges, each
// inside the records and in rising order.
std::optional<std::string> ParseBatch(std::span<const uint8_t> p, Entry& e) {
    // The size is tested first, so the two reads after it stay inside the payload. Such a batch is
    // the 16 fixed bytes alone, with both the byte count and the range count zero.
    if (e.flags & kFlagNotDelivered) {
        if (p.size() != kBatchRecords || ReadU32(p.data(), kBatchBytes) != 0 ||
            ReadU32(p.data(), kBatchAnswerRanges) != 0) {
            return "an undelivered batch carries bytes";
        }
        e.instance = ReadU32(p.data(), kBatchInstance);
        e.count = ReadI32(p.data(), kBatchCount);
        return std::nullopt;
    }
    if (p.size() < kBatchRecords) {
        return "batch entry shorter than its fixed fields";
    }
    e.instance = ReadU32(p.data(), kBatchInstance);
    e.count = ReadI32(p.data(), kBatchCount);
    const uint32_t bytes = ReadU32(p.data(), kBatchBytes);
    const uint32_t ranges = ReadU32(p.data(), kBatchAnswerRanges);
    if (bytes > stream::kBufferSize) {
        return "batch of " + std::to_string(bytes) + " bytes, more than the " +
               std::to_string(stream::kBufferSize) + "-byte command buffer";
    }
    // Written as a subtraction, which cannot wrap because the payload is known to hold the fixed
    // fields by now.
    if (bytes > p.size() - kBatchRecords) {
        return "batch of " + std::to_string(bytes) + " bytes runs past its entry";
    }
    e.records.assign(p.begin() + kBatchRecords, p.begin() + kBatchRecords + bytes);
    size_t at = kBatchRecords + bytes;
    size_t end = 0;  // answers lie in rising order, without overlap
    // The range count is not checked up front. Each accepted range uses at least five payload
    // bytes, so an inflated count ends at the first head that does not fit.
    for (uint32_t i = 0; i < ranges; ++i) {
        if (p.size() - at < kAnswerRangeHead) {
            return "answer range " + std::to_string(i) + " runs past its entry";
        }
        const uint16_t offset = ReadU16(p.data(), at);
        const uint16_t length = ReadU16(p.data(), at + 2);
        at += kAnswerRangeHead;
        // With 20 record bytes, a range at offset 4 of length 6 sets end to 10. A next range at 8
        // is then refused as overlapping, one at 10 is accepted, and one at 16 of length 5 is
        // refused because it reaches 21.
        if (length == 0 || offset < end || size_t{offset} + length > bytes) {
            return "answer range " + std::to_string(i) + " (offset " + std::to_string(offset) +
                   ", " + std::to_string(length) + " bytes) is not inside the batch";
        }
        if (p.size() - at < length) {
            return "answer range " + std::to_string(i) + " runs past its entry";
        }
        e.answers.push_back({offset, {p.begin() + at, p.begin() + at + length}});
        at += length;
        end = size_t{offset} + length;
    }
    // The payload has to be used up exactly, so a range count that is too low is caught here as
    // well.
    if (at != p.size()) {
        return std::to_string(p.size() - at) + " bytes left over after the answers";
    }
    return std::nullopt;
}

std::optional<std::string> ParsePayload(std::span<const uint8_t> p, Entry& e) {
    switch (e.kind) {
        case EntryKind::kBatch:
            return ParseBatch(p, e);
        case EntryKind::kOpen:
            // The kinds without variable parts must match their size exactly; that one test covers
            // the fixed-offset reads that follow it.
            if (p.size() != kOpenPayload) {
                return "open entry of the wrong size";
            }
            e.window = ReadU32(p.data(), 0);
            e.hostInstance = ReadU32(p.data(), 4);
            e.instance = ReadU32(p.data(), 8);
            return std::nullopt;
        case EntryKind::kClose:
            if (p.size() != kClosePayload) {
                return "close entry of the wrong size";
            }
            e.instance = ReadU32(p.data(), 0);
            e.result = ReadU32(p.data(), 4);
            return std::nullopt;
        case EntryKind::kWindowSize:
            if (p.size() != kWindowPayload) {
                return "window-size entry of the wrong size";
            }
            e.width = ReadI32(p.data(), 0);
            e.height = ReadI32(p.data(), 4);
            return std::nullopt;
    }
    // Parse turns unknown kinds away before it comes here. A new kind needs both a case above and
    // a place in KnownKind's range.
    return "unknown entry kind " + std::to_string(static_cast<unsigned>(e.kind));
}

// Relies on the kinds being numbered without gaps from kBatch to kWindowSize. A kind added past
// the end stays unknown to Parse until the upper bound moves.
bool KnownKind(uint16_t kind) {
    return kind >= static_cast<uint16_t>(EntryKind::kBatch) &&
           kind <= static_cast<uint16_t>(EntryKind::kWindowSize);
}

// The magic is tested before the full size, so a 5-byte file is reported as no recording, while a
// 20-byte file with the right magic is reported as too short. The fields are read only once all 32
// bytes are there.
std::optional<Damage> ParseHeader(std::span<const uint8_t> file, Header& header) {
    if (file.size() < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        return Damage{0, "not a kdx recording (no KDXSTRM magic)"};
    }
    if (file.size() < kHeaderSize) {
        return Damage{0, "file of " + std::to_string(file.size()) +
                             " bytes is shorter than a recording's header"};
    }
    header.version = ReadU16(file.data(), kHeaderVersion);
    if (header.version != kFormatVersion) {
        return Damage{kHeaderVersion,
                      "format version " + std::to_string(header.version) + " is not known"};
    }
    if (ReadU16(file.data(), kHeaderSizeField) != kHeaderSize) {
        return Damage{kHeaderSizeField, "header size is not " + std::to_string(kHeaderSize)};
    }
    header.screenWidth = ReadI32(file.data(), kHeaderScreenWidth);
    header.screenHeight = ReadI32(file.data(), kHeaderScreenHeight);
    header.screenBits = ReadI32(file.data(), kHeaderScreenBits);
    header.windowWidth = ReadI32(file.data(), kHeaderWindowWidth);
    header.windowHeight = ReadI32(file.data(), kHeaderWindowHeight);
    return std::nullopt;
}

}  // namespace

// Copies without checking bounds, so each range must lie inside the records; ParseBatch has made
// sure of that for decoded entries. An undelivered batch gives an empty result.
std::vector<uint8_t> Entry::Answered() const {
    std::vector<uint8_t> out = records;
    for (const AnswerRange& a : answers) {
        std::copy(a.bytes.begin(), a.bytes.end(), out.begin() + a.offset);
    }
    return out;
}

Recording Parse(std::span<const uint8_t> file) {
    Recording rec;
    if (auto damage = ParseHeader(file, rec.header)) {
        rec.damage = std::move(damage);
        return rec;
    }
    size_t at = kHeaderSize;
    // Entries are found only by adding up lengths, so once one is damaged there is no sure place
    // to resume. What was decoded before it is still returned.
    while (at < file.size()) {
        const size_t left = file.size() - at;
        if (left < kEntryHeadSize) {
            rec.damage = Damage{at, "truncated entry head (" + std::to_string(left) + " of " +
                                        std::to_string(kEntryHeadSize) + " bytes)"};
            break;
        }
        const uint8_t* head = file.data() + at;
        const uint32_t length = ReadU32(head, kEntryLength);
        const uint16_t kind = ReadU16(head, kEntryKind);
        // The lower bound keeps the payload size below from wrapping and makes sure the loop moves
        // on. A length of exactly 20, an empty payload, passes here and is refused by
        // ParsePayload.
        if (length < kEntryHeadSize || length > kMaxEntryLength) {
            rec.damage = Damage{at, "entry length " + std::to_string(length) + " is impossible"};
            break;
        }
        if (length > left) {
            rec.damage = Damage{at, "truncated entry: " + std::to_string(length) +
                                        " bytes announced, " + std::to_string(left) + " left"};
            break;
        }
        if (!KnownKind(kind)) {
            rec.damage = Damage{at + kEntryKind, "unknown entry kind " + std::to_string(kind)};
            break;
        }
        const auto payload = file.subspan(at + kEntryHeadSize, length - kEntryHeadSize);
        const uint32_t crc = ReadU32(head, kEntryCrc);
        // Tested before the payload is parsed, so that altered bytes are reported as a checksum
        // mismatch and not as some odd field value.
        if (Crc32(payload) != crc) {
            rec.damage = Damage{at, "entry checksum does not match (stored " + Hex(crc) +
                                        ", computed " + Hex(Crc32(payload)) + ")"};
            break;
        }
        Entry entry;
        entry.kind = static_cast<EntryKind>(kind);
        entry.flags = ReadU16(head, kEntryFlags);
        entry.timeNs = ReadU64(head, kEntryTime);
        entry.fileOffset = at;
        // The entry joins the list only when its whole payload has parsed; one filled in halfway
        // is dropped with the loop.
        if (auto error = ParsePayload(payload, entry)) {
            rec.damage = Damage{at, *error};
            break;
        }
        rec.entries.push_back(std::move(entry));
        // The length includes the head. A close entry right after the header starts at 32, takes
        // 20 + 8 bytes and puts the next entry at 60.
        at += length;
    }
    return rec;
}

Recording Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Recording rec;
        rec.damage = Damage{0, "cannot read the file"};
        return rec;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // The image may go away after this, since entries hold copies of their bytes.
    return Parse(bytes);
}

std::vector<AnswerRange> DiffAnswers(std::span<const uint8_t> before,
                                     std::span<const uint8_t> after) {
    std::vector<AnswerRange> ranges;
    // Only the common length is compared. The recorder passes two spans of equal size.
    const size_t n = std::min(before.size(), after.size());
    size_t i = 0;
    while (i < n) {
        // Most of a batch comes back as it went: equal blocks are passed over
        // a block at a time.
        while (n - i >= kDiffBlock && std::memcmp(&before[i], &after[i], kDiffBlock) == 0) {
            i += kDiffBlock;
        }
        if (i >= n) {
            break;
        }
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;  // one past the last differing byte of the range
        // The limit moves along with end, so a range grows as long as the next difference is near.
        // Differences at 10 and 14 give one range of 5 bytes, 9 with its head, against 10 for two
        // ranges. Differences at 10 and 15 have four equal bytes between them and stay apart.
        for (size_t j = end; j < n && j < end + kAnswerRangeHead; ++j) {
            if (before[j] != after[j]) {
                end = j + 1;
            }
        }
        // Offset and length are stored in 16 bits, which relies on batches staying under 64 KB.
        ranges.push_back({static_cast<uint16_t>(i), {after.begin() + i, after.begin() + end}});
        // Going on from the end of the range keeps the ranges rising and disjoint, as ParseBatch
        // demands when reading them back.
        i = end;
    }
    return ranges;
}

// ---- Writer -------------------------------------------------------------------------

std::string Writer::Open(const std::string& path) {
    path_ = path;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) {
        return "cannot write the recording '" + path + "'";
    }
    // Has to come before the first write to the stream. The null buffer lets the library allocate
    // the space itself.
    std::setvbuf(file_.get(), nullptr, _IOFBF, kWriteBuffer);
    return {};
}

void Writer::WriteHeader(const Header& header) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    PutU16(out, header.version);
    PutU16(out, static_cast<uint16_t>(kHeaderSize));
    // Five dwords after the 8-byte magic and two words make up the 32 bytes of kHeaderSize. Their
    // order must follow the kHeader offsets.
    for (int32_t v : {header.screenWidth, header.screenHeight, header.screenBits,
                      header.windowWidth, header.windowHeight}) {
        PutU32(out, static_cast<uint32_t>(v));
    }
    if (file_ && !failed_) {
        failed_ = std::fwrite(out.data(), 1, out.size(), file_.get()) != out.size();
    }
}

// The payload may come in parts (a batch's fixed fields, its records, its
// answers), so that the records are written from where they lie.
void Writer::WriteEntry(EntryKind kind, uint16_t flags, uint64_t timeNs,
                        std::initializer_list<std::span<const uint8_t>> payload) {
    if (!file_ || failed_) {
        return;
    }
    // The head comes first in the file but holds the length and checksum, so the parts are gone
    // through once before anything is written. Running the checksum from part to part gives the
    // value Parse computes over the joined payload.
    size_t size = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const auto& part : payload) {
        size += part.size();
        // zlib takes a null buffer (an empty vector's) as "start again".
        if (!part.empty()) {
            crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
        }
    }
    std::vector<uint8_t> head;
    head.reserve(kEntryHeadSize);
    PutU32(head, static_cast<uint32_t>(kEntryHeadSize + size));
    PutU16(head, static_cast<uint16_t>(kind));
    PutU16(head, flags);
    PutU64(head, timeNs);
    PutU32(head, static_cast<uint32_t>(crc));
    failed_ = std::fwrite(head.data(), 1, head.size(), file_.get()) != head.size();
    for (const auto& part : payload) {
        // An empty part may have no storage at all: fwrite takes no null buffer.
        if (!part.empty()) {
            // Once a write has failed, the remaining parts and later entries are skipped, and
            // Close reports the failure.
            failed_ =
                failed_ || std::fwrite(part.data(), 1, part.size(), file_.get()) != part.size();
        }
    }
}

void Writer::WriteBatch(uint64_t timeNs, uint32_t instance, int32_t count,
                        std::span<const uint8_t> before, std::span<const uint8_t> after) {
    // A 40-byte batch with one 2-byte answer makes a payload of 16 + 40 + 4 + 2 = 62 bytes and an
    // entry length of 82.
    const std::vector<AnswerRange> answers = DiffAnswers(before, after);
    scratch_.clear();
    PutU32(scratch_, instance);
    PutU32(scratch_, static_cast<uint32_t>(count));
    PutU32(scratch_, static_cast<uint32_t>(before.size()));
    PutU32(scratch_, static_cast<uint32_t>(answers.size()));
    answerBytes_.clear();
    for (const AnswerRange& a : answers) {
        PutU16(answerBytes_, a.offset);
        PutU16(answerBytes_, static_cast<uint16_t>(a.bytes.size()));
        answerBytes_.insert(answerBytes_.end(), a.bytes.begin(), a.bytes.end());
    }
    // The order of the parts is the layout ParseBatch reads: fixed fields, records, ranges. Both
    // buffers are members so that their memory is reused from batch to batch.
    WriteEntry(EntryKind::kBatch, 0, timeNs, {scratch_, before, answerBytes_});
}

void Writer::WriteUndelivered(uint64_t timeNs, uint32_t instance, int32_t count) {
    scratch_.clear();
    PutU32(scratch_, instance);
    PutU32(scratch_, static_cast<uint32_t>(count));
    // The zero byte count and zero range count complete the 16 bytes that ParseBatch insists on
    // for this flag.
    PutU32(scratch_, 0);
    PutU32(scratch_, 0);
    WriteEntry(EntryKind::kBatch, kFlagNotDelivered, timeNs, {scratch_});
}

void Writer::WriteOpen(uint64_t timeNs, uint32_t window, uint32_t hostInstance, uint32_t instance) {
    scratch_.clear();
    PutU32(scratch_, window);
    PutU32(scratch_, hostInstance);
    // The resulting instance goes last here, at offset 8, whereas in batch and close payloads it
    // comes first.
    PutU32(scratch_, instance);
    WriteEntry(EntryKind::kOpen, 0, timeNs, {scratch_});
}

void Writer::WriteClose(uint64_t timeNs, uint32_t instance, uint32_t result) {
    scratch_.clear();
    PutU32(scratch_, instance);
    PutU32(scratch_, result);
    WriteEntry(EntryKind::kClose, 0, timeNs, {scratch_});
}

void Writer::WriteWindowSize(uint64_t timeNs, int32_t width, int32_t height) {
    scratch_.clear();
    // A negative size survives the cast, as ReadI32 takes the same 32 bits back as signed.
    PutU32(scratch_, static_cast<uint32_t>(width));
    PutU32(scratch_, static_cast<uint32_t>(height));
    WriteEntry(EntryKind::kWindowSize, 0, timeNs, {scratch_});
}

std::string Writer::Close() {
    // A writer that never opened a file, or has already closed it, has nothing to report and
    // returns empty.
    if (!file_) {
        return {};
    }
    // The pointer is released so that FileCloser does not close the file a second time. With a
    // large buffer, data may reach the disk only now, so the result of fclose counts as much as
    // that of the writes.
    const bool closeFailed = std::fclose(file_.release()) != 0;
    if (failed_ || closeFailed) {
        return "could not write the recording '" + path_ + "'";
    }
    return {};
}

}  // namespace kdx::tool::rec

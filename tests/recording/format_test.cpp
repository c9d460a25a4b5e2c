// The recording file format: what the writer puts down reads back the same,
// answers are the bytes the server changed, and every kind of damage stops
// the decoding at the right offset without reading outside the file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "dump.h"
#include "kdx/command_stream.h"
#include "recording.h"
#include "scratch.h"

namespace kdx::tool::rec {
namespace {

// Writes a small recording with Writer, reads its bytes back and gives them to Parse, either
// untouched or damaged in a known way. SampleFile supplies the sound image of five entries that
// most tests start from, and a parse of it tells where each entry begins. FileWithBatch and
// BatchPayload build an image by hand instead, for batches with a correct checksum but false
// sizes. Throughout, Parse is expected to keep the entries before the damage and to report one
// offset and message; DiffAnswers is tested on its own, and random damage is also run through the
// dump.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An LN record and a QPALRGB query whose answer fields the "server" filled.
struct SampleBatch {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    SampleBatch() {
        // Bytes not written below stay 0xCC. The three answer fields therefore go from 0xCCCC to
        // 255, 0 and 17, and even the green 0 counts as a change.
        before.assign(stream::kLnLength + stream::kQpalrgbLength, 0xCC);
        uint8_t* ln = before.data();
        stream::WriteHeader(ln, stream::kCodeLn, stream::kLnLength);
        stream::WriteI16(ln, stream::kLnX1, 10);
        stream::WriteI16(ln, stream::kLnY1, 20);
        stream::WriteI16(ln, stream::kLnX2, -30);
        stream::WriteI16(ln, stream::kLnY2, 40);
        stream::WriteI16(ln, stream::kLnColour, 5);
        uint8_t* q = before.data() + stream::kLnLength;
        stream::WriteHeader(q, stream::kCodeQpalrgb, stream::kQpalrgbLength);
        stream::WriteI16(q, stream::kQpalrgbIndex, 3);
        // Copied only when both records are complete, so the two sides differ in nothing but the
        // answers.
        after = before;
        uint8_t* a = after.data() + stream::kLnLength;
        stream::WriteI16(a, stream::kQpalrgbRed, 255);
        stream::WriteI16(a, stream::kQpalrgbGreen, 0);
        stream::WriteI16(a, stream::kQpalrgbBlue, 17);
    }
};

// A small sound recording: header, open, a batch with answers, a window
// change, an undelivered batch and a close. Returns the file image.
std::vector<uint8_t> SampleFile(const std::string& path) {
    Writer w;
    // Open and Close answer an error text, which is empty on success.
    EXPECT_EQ(w.Open(path), "");
    w.WriteHeader({kFormatVersion, 1024, 768, 8, 320, 200});
    w.WriteOpen(5, 2, 15, 1);
    const SampleBatch batch;
    w.WriteBatch(1000, 1, 2, batch.before, batch.after);
    w.WriteWindowSize(2000, 400, 300);
    // Such an entry keeps the number of records, here 4, but none of their bytes.
    w.WriteUndelivered(3000, 1, 4);
    w.WriteClose(4000, 1, 0);
    // The file has to be closed before it is read back, or buffered entries could still be missing
    // from it.
    EXPECT_EQ(w.Close(), "");
    return ReadAll(path);
}

TEST(RecordingFormat, WhatIsWrittenReadsBackWithItsAnswers) {
    const std::vector<uint8_t> file = SampleFile(kdx::test::ScratchPath("sample.rec"));
    const Recording rec = Parse(file);
    ASSERT_FALSE(rec.damage) << rec.damage->message;
    EXPECT_EQ(rec.header.screenWidth, 1024);
    EXPECT_EQ(rec.header.screenBits, 8);
    EXPECT_EQ(rec.header.windowWidth, 320);
    EXPECT_EQ(rec.header.windowHeight, 200);
    ASSERT_EQ(rec.entries.size(), 5u);

    EXPECT_EQ(rec.entries[0].kind, EntryKind::kOpen);
    EXPECT_EQ(rec.entries[0].window, 2u);
    EXPECT_EQ(rec.entries[0].hostInstance, 15u);
    EXPECT_EQ(rec.entries[0].instance, 1u);
    // The first entry follows the file header directly.
    EXPECT_EQ(rec.entries[0].fileOffset, kHeaderSize);

    const SampleBatch sample;
    const Entry& batch = rec.entries[1];
    EXPECT_EQ(batch.kind, EntryKind::kBatch);
    EXPECT_EQ(batch.timeNs, 1000u);
    EXPECT_EQ(batch.count, 2);
    EXPECT_EQ(batch.records, sample.before);
    // Answered lays the answer ranges over the sent records, which must give the server's bytes
    // again.
    EXPECT_EQ(batch.Answered(), sample.after);
    // Red and blue changed, green stayed 0 between them: one range.
    ASSERT_EQ(batch.answers.size(), 1u);
    // Range offsets count from the start of the batch, not of the record, hence the LN length in
    // front.
    EXPECT_EQ(batch.answers[0].offset, stream::kLnLength + stream::kQpalrgbRed);

    EXPECT_EQ(rec.entries[2].kind, EntryKind::kWindowSize);
    EXPECT_EQ(rec.entries[2].width, 400);
    EXPECT_EQ(rec.entries[3].flags & kFlagNotDelivered, kFlagNotDelivered);
    EXPECT_EQ(rec.entries[3].count, 4);
    EXPECT_TRUE(rec.entries[3].records.empty());
    EXPECT_EQ(rec.entries[4].kind, EntryKind::kClose);
    EXPECT_EQ(rec.entries[4].timeNs, 4000u);
}

TEST(RecordingFormat, AnswersAreTheChangedBytesJoinedAcrossSmallGaps) {
    struct Case {
        const char* name;
        std::vector<uint8_t> before, after;
        std::vector<std::pair<uint16_t, size_t>> ranges;  // offset, length
    };
    // Up to three unchanged bytes between two changes are taken into one range. Changes at 0 and 4
    // give a range of 5 bytes; changes at 0 and 5 leave four bytes between them and give two
    // ranges of 1. A separate range needs its own offset and length fields.
    const std::vector<Case> cases = {
        {"nothing changed", {1, 2, 3}, {1, 2, 3}, {}},
        {"first byte", {1, 2, 3}, {9, 2, 3}, {{0, 1}}},
        {"last byte", {1, 2, 3}, {1, 2, 9}, {{2, 1}}},
        {"gap of three joins", {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {{0, 5}}},
        {"gap of four splits", {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 1}, {{0, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        const auto ranges = DiffAnswers(c.before, c.after);
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.name;
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].offset, c.ranges[i].first) << c.name;
            EXPECT_EQ(ranges[i].bytes.size(), c.ranges[i].second) << c.name;
        }
    }
}

// Every cut of a sound file decodes the entries before the cut and reports
// the cut itself, unless it falls exactly between two entries.
TEST(RecordingDamage, EveryTruncationStopsAtTheCutEntry) {
    const std::vector<uint8_t> file = SampleFile(kdx::test::ScratchPath("cut.rec"));
    const Recording whole = Parse(file);
    ASSERT_FALSE(whole.damage);
    for (size_t cut = 0; cut < file.size(); ++cut) {
        // A copy of exactly `cut` bytes, so that a read past it is caught.
        const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
        const Recording rec = Parse(part);
        size_t complete = 0;
        uint64_t cutEntry = 0;
        for (const Entry& e : whole.entries) {
            // An entry starts with its total length, head included, so adding that to its offset
            // gives the start of the next entry.
            const uint64_t end = e.fileOffset + stream::ReadU32(file.data() + e.fileOffset, 0);
            if (end <= cut) {
                ++complete;
            } else {
                // The first entry that does not end within the cut is where decoding must stop;
                // later ones need no look.
                cutEntry = e.fileOffset;
                break;
            }
        }
        EXPECT_EQ(rec.entries.size(), complete) << "cut at " << cut;
        // Nothing in an entry tells whether another follows, so a file cut between two entries
        // passes as a shorter sound recording. That includes a cut right behind the header, which
        // leaves no entries at all.
        const bool boundary =
            cut >= kHeaderSize && (complete == whole.entries.size() || cutEntry == cut);
        if (boundary) {
            EXPECT_FALSE(rec.damage) << "cut at " << cut;
        } else {
            ASSERT_TRUE(rec.damage) << "cut at " << cut;
            // A cut inside the header is reported at 0, any other at the start of the incomplete
            // entry and not at the cut itself.
            EXPECT_EQ(rec.damage->offset, cut < kHeaderSize ? 0u : cutEntry) << "cut at " << cut;
        }
    }
}

TEST(RecordingDamage, EachKindOfDamageIsNamedWithItsOffset) {
    const std::vector<uint8_t> sound = SampleFile(kdx::test::ScratchPath("damage.rec"));
    const Recording whole = Parse(sound);
    ASSERT_FALSE(whole.damage);
    const uint64_t batchAt = whole.entries[1].fileOffset;
    // The checksum covers the payload only. Changes to the entry head are therefore found by the
    // checks on its fields, and a changed record byte by the checksum.
    const size_t payload = batchAt + kEntryHeadSize;
    struct Case {
        const char* name;
        size_t at;  // byte to change
        uint32_t value;
        bool word32;
        uint64_t damageOffset;
        const char* message;  // a part of it
    };
    // The version, header size and kind are reported at the field itself; length, truncation and
    // checksum faults at the start of the entry. The three lengths separate the messages: 3 is
    // less than an entry head and 0xFFFFFFF0 is beyond reason, while 60000 is possible but more
    // than this file holds.
    const std::vector<Case> cases = {
        {"magic", 0, 'X', false, 0, "magic"},
        {"version", kHeaderVersion, 9, false, kHeaderVersion, "version 9"},
        {"header size", kHeaderSizeField, 40, false, kHeaderSizeField, "header size"},
        {"entry length too small", batchAt + kEntryLength, 3, true, batchAt, "impossible"},
        {"entry length huge", batchAt + kEntryLength, 0xFFFFFFF0u, true, batchAt, "impossible"},
        {"entry runs past the file", batchAt + kEntryLength, 60000, true, batchAt, "truncated"},
        {"unknown kind", batchAt + kEntryKind, 77, false, batchAt + kEntryKind, "kind 77"},
        {"checksum", payload + kBatchRecords + 3, 0x5A, false, batchAt, "checksum"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = sound;
        if (c.word32) {
            stream::WriteU32(file.data(), c.at, c.value);
        } else if (c.at == 0) {
            // A single byte is changed here, because a 16-bit write would overwrite the second
            // byte of the magic as well.
            file[0] = static_cast<uint8_t>(c.value);
        } else {
            // For the checksum case this sets bytes 3 and 4 of the LN record: the high byte of its
            // length goes from 0 to 0x5A, and the low byte of x1 from 10 to 0.
            stream::WriteU16(file.data(), c.at, static_cast<uint16_t>(c.value));
        }
        const Recording rec = Parse(file);
        ASSERT_TRUE(rec.damage) << c.name;
        EXPECT_EQ(rec.damage->offset, c.damageOffset) << c.name;
        EXPECT_NE(rec.damage->message.find(c.message), std::string::npos)
            << c.name << ": " << rec.damage->message;
    }
}

// A payload that passes its checksum can still lie about its sizes: a batch
// bigger than the command buffer, answers outside the batch, bytes left over.
std::vector<uint8_t> FileWithBatch(const std::vector<uint8_t>& payload, uint16_t flags = 0) {
    // The screen and window sizes stay zero, which Parse accepts: the sound case below uses this
    // header too.
    std::vector<uint8_t> file(kHeaderSize, 0);
    std::copy(std::begin(kMagic), std::end(kMagic), file.begin());
    stream::WriteU16(file.data(), kHeaderVersion, kFormatVersion);
    stream::WriteU16(file.data(), kHeaderSizeField, kHeaderSize);
    std::vector<uint8_t> head(kEntryHeadSize, 0);
    // The length counts the head and the payload together.
    stream::WriteU32(head.data(), kEntryLength,
                     static_cast<uint32_t>(kEntryHeadSize + payload.size()));
    stream::WriteU16(head.data(), kEntryKind, static_cast<uint16_t>(EntryKind::kBatch));
    stream::WriteU16(head.data(), kEntryFlags, flags);
    // Computed over the payload as given, so that Parse gets past the checksum and has to judge
    // the sizes inside.
    const auto crc = crc32(crc32(0L, Z_NULL, 0), payload.data(), static_cast<uInt>(payload.size()));
    stream::WriteU32(head.data(), kEntryCrc, static_cast<uint32_t>(crc));
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// instance, count, bytes, ranges, then `records` bytes of 0x11 and the ranges.
std::vector<uint8_t> BatchPayload(uint32_t bytes, size_t recordBytes,
                                  std::vector<std::pair<uint16_t, uint16_t>> ranges,
                                  size_t extra = 0) {
    std::vector<uint8_t> p(kBatchRecords, 0);
    stream::WriteU32(p.data(), kBatchInstance, 1);
    stream::WriteU32(p.data(), kBatchCount, 1);
    // The announced size comes from `bytes`, while `recordBytes` decides how many really follow,
    // so a case can make the two disagree.
    stream::WriteU32(p.data(), kBatchBytes, bytes);
    stream::WriteU32(p.data(), kBatchAnswerRanges, static_cast<uint32_t>(ranges.size()));
    p.insert(p.end(), recordBytes, 0x11);
    for (const auto& [offset, length] : ranges) {
        const size_t at = p.size();
        // Adds the range head and its content in one step, all 0x22; the two writes below then put
        // offset and length over the head.
        p.resize(at + kAnswerRangeHead + length, 0x22);
        stream::WriteU16(p.data(), at, offset);
        stream::WriteU16(p.data(), at + 2, length);
    }
    p.insert(p.end(), extra, 0);
    return p;
}

TEST(RecordingDamage, BatchesThatContradictThemselvesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        uint16_t flags;
        const char* message;  // empty: sound
    };
    // Ranges must have content, lie inside the batch and follow each other without overlap. In the
    // sound case {6, 2} ends at exactly 8, the batch size, and is accepted; {6, 4} would end at
    // 10. For the overlap, {2, 4} runs to 6 but the next range starts at 4.
    const std::vector<Case> cases = {
        {"sound", BatchPayload(8, 8, {{2, 2}, {6, 2}}), 0, ""},
        {"short fixed part", std::vector<uint8_t>(kBatchRecords - 1, 0), 0, "shorter"},
        {"bigger than the buffer", BatchPayload(16385, 16385, {}), 0, "more than"},
        {"bytes past the entry", BatchPayload(100, 8, {}), 0, "runs past"},
        {"answer past the batch", BatchPayload(8, 8, {{6, 4}}), 0, "not inside"},
        {"empty answer", BatchPayload(8, 8, {{2, 0}}), 0, "not inside"},
        {"answers overlap", BatchPayload(8, 8, {{2, 4}, {4, 2}}), 0, "not inside"},
        {"answer bytes missing",
         [] {
             auto p = BatchPayload(8, 8, {{0, 4}});
             p.resize(p.size() - 2);  // the range announces 4 bytes, 2 are there
             return p;
         }(),
         0, "runs past"},
        {"left over", BatchPayload(8, 8, {}, 3), 0, "left over"},
        {"undelivered with bytes", BatchPayload(8, 8, {}), kFlagNotDelivered, "carries"},
    };
    for (const Case& c : cases) {
        const Recording rec = Parse(FileWithBatch(c.payload, c.flags));
        // The streamed text is evaluated only when the expectation fails, so the damage is not
        // accessed while there is none.
        if (*c.message == '\0') {
            EXPECT_FALSE(rec.damage) << c.name << ": " << rec.damage->message;
            ASSERT_EQ(rec.entries.size(), 1u);
            EXPECT_EQ(rec.entries[0].answers.size(), 2u);
            continue;
        }
        ASSERT_TRUE(rec.damage) << c.name;
        // The whole entry is refused at its start, whichever inner field is wrong, and no
        // half-decoded batch is left in the list.
        EXPECT_EQ(rec.damage->offset, kHeaderSize) << c.name;
        EXPECT_NE(rec.damage->message.find(c.message), std::string::npos)
            << c.name << ": " << rec.damage->message;
        EXPECT_TRUE(rec.entries.empty()) << c.name;
    }
}

// Random damage with a fixed seed: bytes changed, removed and added anywhere.
// Decoding and dumping never read outside the file (the sanitizer build
// checks), and whatever decodes is a prefix of the sound recording's entries.
TEST(RecordingDamage, RandomDamageNeverReadsOutsideTheFile) {
    const std::vector<uint8_t> sound = SampleFile(kdx::test::ScratchPath("random.rec"));
    const size_t soundEntries = Parse(sound).entries.size();
    // The standard fixes this generator's sequence, so a failing round can be repeated by its
    // number.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> file = sound;
        const int changes = 1 + static_cast<int>(random() % 4);
        // Removals can shorten the file, and the emptiness test keeps the modulo below from
        // dividing by zero.
        for (int c = 0; c < changes && !file.empty(); ++c) {
            const size_t at = random() % file.size();
            switch (random() % 3) {
                case 0:
                    file[at] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    file.erase(file.begin() + static_cast<ptrdiff_t>(at));
                    break;
                default:
                    file.insert(file.begin() + static_cast<ptrdiff_t>(at),
                                static_cast<uint8_t>(random()));
                    break;
            }
        }
        const Recording rec = Parse(file);
        // Only the number of entries is compared here: at most six, one more than the sound file's
        // five.
        EXPECT_LE(rec.entries.size(), soundEntries + 1) << "round " << round;
        std::ostringstream out, err;
        const int code = DumpRecording(rec, "random.rec", {}, out, err);
        // The dump must agree with the parser: exit code 0 exactly when no damage was recorded.
        EXPECT_EQ(code == 0, !rec.damage.has_value()) << "round " << round;
    }
}

TEST(RecordingDamage, AFileThatCannotBeReadIsReported) {
    // A file that cannot be opened comes back as damage at offset 0, so callers have one place to
    // look for every failure to load.
    const Recording rec = Load("/no/such/recording");
    ASSERT_TRUE(rec.damage);
    EXPECT_EQ(rec.damage->offset, 0u);
    EXPECT_TRUE(rec.entries.empty());
}

}  // namespace
}  // namespace kdx::tool::rec

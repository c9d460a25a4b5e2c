// kdx dump's decoding: every code the stream defines by name and fields, the
// answers, the byte offsets, the filter, the walk's stops, and damage.
#include <gtest/gtest.h>

#include <sstream>

#include "dump.h"
#include "kdx/command_stream.h"
#include "record_table.h"
#include "recording.h"

namespace kdx::tool {
namespace {

namespace s = kdx::stream;

// Checks the table that describes the record codes, then the text that DumpRecording makes from
// recordings built in memory. Batch collects raw records, OneBatch wraps them into a recording
// with a single entry, and DumpOf runs the dump and hands back its text, with errors and exit code
// on request. Where a test needs answers, it fills a second copy of the batch, and DiffAnswers
// turns the difference into answer ranges. No file is read, so the offsets in the expected text
// come from the format's constants.
TEST(RecordTable, NamesEveryCodeOfTheStreamAndNoOther) {
    // The range reaches past both ends of the defined codes and covers the gaps between the
    // groups, so a stray table entry near them would be noticed.
    for (int code = -2; code <= 130; ++code) {
        // Level 3 has no codes 103 and 104.
        const bool defined = (code >= 1 && code <= 69) ||
                             (code >= 100 && code <= 109 && code != 103 && code != 104) ||
                             (code >= 120 && code <= 122);
        const RecordCode* rc = FindRecordCode(static_cast<int16_t>(code));
        EXPECT_EQ(rc != nullptr, defined) << "code " << code;
        if (rc != nullptr) {
            EXPECT_FALSE(rc->name.empty());
            // Comparing pointers also catches two codes sharing a name, because the lookup can
            // return only one of them.
            EXPECT_EQ(FindRecordCode(rc->name), rc) << rc->name;
            for (const RecordField& f : rc->fields) {
                // Offsets count from the start of the record, header included, so a smaller one
                // would overlap the code or the length.
                EXPECT_GE(f.offset, s::kHeaderSize) << rc->name << "." << f.name;
            }
        }
    }
    // Names are found in any case shown here, and a number written as text finds the same entry.
    // 99999 does not fit a 16-bit code and must find nothing.
    EXPECT_EQ(FindRecordCode("ln"), FindRecordCode(int16_t{26}));
    EXPECT_EQ(FindRecordCode("26"), FindRecordCode(int16_t{26}));
    EXPECT_EQ(FindRecordCode("NO_SUCH"), nullptr);
    EXPECT_EQ(FindRecordCode("99999"), nullptr);
}

// Fixed fields lie inside the length the server requires of the code.
TEST(RecordTable, FixedFieldsFitTheLayoutLength) {
    for (const RecordCode& rc : RecordCodes()) {
        for (const RecordField& f : rc.fields) {
            // Fields of variable size get 0 and are left out, as the minimum length does not have
            // to hold their contents.
            const size_t size = f.type == FieldType::kWord                                     ? 2
                                : f.type == FieldType::kDword || f.type == FieldType::kAddress ? 4
                                                                                               : 0;
            if (size != 0 && s::MinimumLength(rc.code) > s::kMinRecordLength) {
                EXPECT_LE(f.offset + size, static_cast<size_t>(s::MinimumLength(rc.code)))
                    << rc.name << "." << f.name;
            }
        }
    }
}

// Records are appended to one byte vector, each zeroed except for its header. The pointer Add
// returns is good only until the next Add, which may move the vector, so a record's fields must be
// written first. An empty `after` stands for a batch in which the server changed nothing.
struct Batch {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    int32_t count = 0;

    uint8_t* Add(int16_t code, size_t length) {
        const size_t at = before.size();
        before.resize(at + length, 0);
        s::WriteHeader(before.data() + at, code, static_cast<int16_t>(length));
        ++count;
        return before.data() + at;
    }
};

std::string DumpOf(const rec::Recording& recording, const DumpOptions& options = {},
                   std::string* errors = nullptr, int* exitCode = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = DumpRecording(recording, "test.rec", options, out, err);
    if (errors != nullptr) {
        *errors = err.str();
    }
    if (exitCode != nullptr) {
        *exitCode = code;
    }
    return out.str();
}

rec::Recording OneBatch(const Batch& b) {
    rec::Recording recording;
    recording.header = {rec::kFormatVersion, 1024, 768, 32, 640, 480};
    rec::Entry e;
    e.kind = rec::EntryKind::kBatch;
    // Places the batch directly behind the file header; the dump derives the printed file offsets
    // from this.
    e.fileOffset = rec::kHeaderSize;
    e.instance = 1;
    e.count = b.count;
    e.records = b.before;
    e.answers = rec::DiffAnswers(b.before, b.after.empty() ? b.before : b.after);
    recording.entries.push_back(e);
    return recording;
}

TEST(Dump, EveryCodeIsDecodedByName) {
    Batch b;
    for (const RecordCode& rc : RecordCodes()) {
        // At minimum length and filled with zeros, each record is as small as its layout allows,
        // and the walk must still get through all of them.
        b.Add(rc.code, static_cast<size_t>(s::MinimumLength(rc.code)));
    }
    const std::string text = DumpOf(OneBatch(b));
    for (const RecordCode& rc : RecordCodes()) {
        // The leading space and the bracketed number keep a name from matching inside a longer
        // one.
        EXPECT_NE(text.find(" " + std::string(rc.name) + "(" + std::to_string(rc.code) + ")"),
                  std::string::npos)
            << rc.name;
    }
    EXPECT_EQ(text.find("walk stops"), std::string::npos) << text;
}

TEST(Dump, FieldsAnswersAndOffsetsAreShown) {
    Batch b;
    uint8_t* ln = b.Add(s::kCodeLn, s::kLnLength);
    s::WriteI16(ln, s::kLnX1, 10);
    s::WriteI16(ln, s::kLnY1, 20);
    s::WriteI16(ln, s::kLnX2, -30);
    s::WriteI16(ln, s::kLnY2, 40);
    s::WriteI16(ln, s::kLnColour, 5);
    // An empty-string text record (odd length) puts the next record at an odd offset.
    uint8_t* txt = b.Add(s::kCodeTxt, s::kTxtMinLength + 2);
    txt[s::kTxtCharacters] = 'h';
    txt[s::kTxtCharacters + 1] = '"';
    s::WriteU32(txt, s::kTxtAddress, 0x12345);
    uint8_t* q = b.Add(s::kCodeQpalrgb, s::kQpalrgbLength);
    s::WriteI16(q, s::kQpalrgbIndex, 3);
    uint8_t* poly = b.Add(s::kCodeDlPolyline, s::kDlPolylineMinLength + 8);
    s::WriteI16(poly, s::kDlPolylineCount, 2);
    s::WriteI16(poly, s::kDlPolylinePoints, 1);
    s::WriteI16(poly, s::kDlPolylinePoints + 2, -2);
    s::WriteI16(poly, s::kDlPolylinePoints + 4, 3);
    s::WriteI16(poly, s::kDlPolylinePoints + 6, 4);
    // Copied once all records are in place, so both sides have the same length and differ only in
    // the answers written below.
    b.after = b.before;
    // LN takes 14 bytes and the text record 23, so the query starts at 37, the +37 expected in the
    // dump.
    const size_t qAt = s::kLnLength + s::kTxtMinLength + 2;
    s::WriteI16(b.after.data() + qAt, s::kQpalrgbRed, 255);
    s::WriteI16(b.after.data() + qAt, s::kQpalrgbBlue, 17);

    const std::string text = DumpOf(OneBatch(b));
    // The file offset of the batch's first record: behind the file header, the entry head and the
    // fixed part of the batch.
    const uint64_t first = rec::kHeaderSize + rec::kEntryHeadSize + rec::kBatchRecords;
    char where[32];
    std::snprintf(where, sizeof where, "@0x%06llx +0 LN(26)",
                  static_cast<unsigned long long>(first));
    EXPECT_NE(text.find(std::string(where) +
                        " length=14 x1:i16=10 y1:i16=20 x2:i16=-30 y2:i16=40 colour:i16=5\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("address:addr=0x00012345"), std::string::npos) << text;
    EXPECT_NE(text.find("text:chars=\"h\\\"\""), std::string::npos) << text;
    // Green is 0 before and after, so it is marked unchanged, although it lies between two fields
    // that did change.
    EXPECT_NE(text.find("+37 QPALRGB(7) length=12 index:i16=3\n    => red:i16=255 "
                        "green:i16=0(unchanged) blue:i16=17\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("points:points=[2]1,-2;3,4"), std::string::npos) << text;

    DumpOptions only;
    only.only = FindRecordCode("QPALRGB");
    const std::string filtered = DumpOf(OneBatch(b), only);
    EXPECT_EQ(filtered.find("LN(26)"), std::string::npos) << filtered;
    EXPECT_NE(filtered.find("QPALRGB(7)"), std::string::npos) << filtered;

    DumpOptions raw;
    raw.raw = true;
    const std::string bytes = DumpOf(OneBatch(b), raw);
    EXPECT_NE(bytes.find("sent @0x"), std::string::npos);
    // The LN record as little-endian words: 1a00 is code 26, 0e00 length 14, then 10, 20, -30
    // (e2ff), 40 and colour 5.
    EXPECT_NE(bytes.find(" 1a000e000a001400e2ff28000500\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("back @0x"), std::string::npos);
}

TEST(Dump, TheWalkStopsWhereTheServerStops) {
    struct Case {
        const char* name;
        int16_t length;
        const char* note;
    };
    const Case cases[] = {
        {"length below 4", 2, "length 2 is below 4"},
        {"length past the batch", 400, "length 400 runs past the batch"},
    };
    for (const Case& c : cases) {
        Batch b;
        b.Add(s::kCodeDot, s::kDotLength);
        uint8_t* bad = b.Add(s::kCodeBox, s::kBoxLength);
        // Only the length field is spoiled; the bytes of the record and the DOT behind it are
        // still there. The walk finds the next record by this length, so it cannot go on.
        s::WriteI16(bad, s::kHeaderLength, c.length);
        b.Add(s::kCodeDot, s::kDotLength);
        const std::string text = DumpOf(OneBatch(b));
        EXPECT_NE(text.find(c.note), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("BOX(24)"), std::string::npos) << c.name;
    }
    Batch shortOne;
    // A length of 12 passes both checks above, yet LN needs 14, so this is reported in different
    // words.
    shortOne.Add(s::kCodeLn, s::kLnLength - 2);
    EXPECT_NE(DumpOf(OneBatch(shortOne)).find("shorter than its layout"), std::string::npos);
}

TEST(Dump, DamageIsReportedByOffsetAfterWhatCameBefore) {
    Batch b;
    b.Add(s::kCodeDot, s::kDotLength);
    rec::Recording recording = OneBatch(b);
    recording.damage = rec::Damage{0x1234, "entry checksum does not match"};
    std::string errors;
    int exitCode = 0;
    // The records before the damage still go to the normal output, while the damage goes to the
    // error stream and sets exit code 2. The offset 0x1234 is printed as 4660 too.
    const std::string text = DumpOf(recording, {}, &errors, &exitCode);
    EXPECT_EQ(exitCode, 2);
    EXPECT_NE(text.find("DOT(25)"), std::string::npos);
    EXPECT_EQ(errors,
              "kdx: test.rec: damaged at offset 4660 (0x001234): entry checksum does not match\n");
}

}  // namespace
}  // namespace kdx::tool

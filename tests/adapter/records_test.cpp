// The exact bytes of every record the host entry points write, which of them
// hand the buffer over at once, and the answers they read back.
#include <cstring>
#include <functional>

#include "adapter_fixture.h"
#include "kdx/command_stream.h"

namespace adapter_test {
namespace {

namespace st = kdx::stream;

// Calls the adapter's entries by name and compares the bytes they append with expected records,
// then checks the way back from answered record to caller. A table of cases pairs a call with its
// record and tells whether the call alone must hand the buffer over; where it must not, the test
// flushes by hand. The later tests use the answers that the fixture plants in records, and check
// where they land in the caller's variables or parameter block.
class RecordTest : public AdapterTest {
  public:
    // Public because the lambdas of Cases() and WithBlock() call it from outside the class.
    template <typename Fn>
    Fn Get(const char* name) {
        return Entry<Fn>(name);
    }
};

// One call and the single record it must leave behind. With flushes set, the call itself must
// produce the batch; without it, the record has to stay in the buffer until the test calls
// Flush().
struct RecordCase {
    const char* name;
    std::function<void(RecordTest&)> call;
    Expected expected;
    bool flushes;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

// A host parameter block with its words filled from offset 4 on.
struct Block {
    // Starts as zeros, so a field that a case doesn't set reads as 0 or a null pointer. The
    // setters don't check offsets: a value must end within the 32 bytes.
    std::array<uint8_t, 32> bytes{};
    // Returns the block itself so that calls can be chained. A chain on a temporary Block has to
    // be copied in the same statement, as the cases do, because the reference dies with the
    // temporary.
    Block& Word(size_t offset, int16_t value) {
        st::WriteI16(bytes.data(), offset, value);
        return *this;
    }
    Block& Dword(size_t offset, uint32_t value) {
        st::WriteU32(bytes.data(), offset, value);
        return *this;
    }
    // Stores the pointer, not what it points to, so the target must outlive the call. The copy
    // goes through memcpy because offsets such as 6 and 14 are not aligned for a pointer. With
    // 8-byte pointers, one stored at 14 fills bytes 14 to 21.
    Block& Pointer(size_t offset, const void* p) {
        std::memcpy(bytes.data() + offset, &p, sizeof p);
        return *this;
    }
    void* data() { return bytes.data(); }
};

using BlockEntry = void (*)(void*);

// The lambda owns a copy of the block, which keeps the case usable after Cases() has returned. It
// is mutable because the entry takes a non-const pointer and may write answers into that copy.
std::function<void(RecordTest&)> WithBlock(const char* name, Block block) {
    return [name, block](RecordTest& t) mutable { t.Get<BlockEntry>(name)(block.data()); };
}

// Two points as little-endian 16-bit pairs, (1, 2) and (-1, 4), 8 bytes in all. The negative
// coordinate shows that its bytes travel unchanged. The array is static, so block pointers to it
// stay valid for the whole run.
const uint8_t kPoints[] = {1, 0, 2, 0, 0xFF, 0xFF, 4, 0};

// Expected takes the record's code and its length in bytes, then the fields by offset. The first 4
// bytes are the header, so a call without parameters such as RMBOXCUR gives a record of 4 and DOT
// with three words gives 4 + 3 * 2 = 10. Queries reserve room for their answers: QPGRES has the
// header, one index word and four answer words, 4 + 2 + 8 = 14.
std::vector<RecordCase> Cases() {
    // Some blocks hold values that their Expected doesn't list: 99 at offset 4 for DL_OPEN, 77 at
    // 4 and 99 at 22 for DL_SET_WINVWP. LEV3_ZF has 0xDEAD at offset 6, where the record must hold
    // 0. Records with trailing data grow with it: DL_POLYLINE takes its count 2 from offset 4 and
    // needs 10 + 2 * 4 = 18 bytes, LEV3_ZF takes the byte count 8 from offset 10 and needs 18 + 8
    // = 26.
    return {
        {"SPALRGB", [](RecordTest& t) { t.Get<decltype(&SPALRGB)>("SPALRGB")(7, 10, 20, 300); },
         Expected(6, 12).Word(4, 7).Word(6, 10).Word(8, 20).Word(10, 300), false},
        {"QPALCAP",
         [](RecordTest& t) {
             // Left unset because this table looks at the record alone; QueriesCopyTheirAnswersOut
             // checks the values that come back.
             int16_t v[5];
             t.Get<decltype(&QPALCAP)>("QPALCAP")(&v[0], &v[1], &v[2], &v[3], &v[4]);
         },
         Expected(5, 14), true},
        {"QPALRGB",
         [](RecordTest& t) {
             int16_t r, g, b;
             t.Get<decltype(&QPALRGB)>("QPALRGB")(-3, &r, &g, &b);
         },
         Expected(7, 12).Word(4, -3), true},
        {"QPGRES",
         [](RecordTest& t) {
             int16_t v[4];
             t.Get<decltype(&QPGRES)>("QPGRES")(2, &v[0], &v[1], &v[2], &v[3]);
         },
         Expected(10, 14).Word(4, 2), true},
        {"STXT", [](RecordTest& t) { t.Get<decltype(&STXT)>("STXT")(4); },
         Expected(21, 6).Word(4, 4), false},
        {"QTXTRES",
         [](RecordTest& t) {
             int16_t w, h;
             t.Get<decltype(&QTXTRES)>("QTXTRES")(9, &w, &h);
         },
         Expected(22, 10).Word(4, 9), true},
        {"HLN", [](RecordTest& t) { t.Get<decltype(&HLN)>("HLN")(-1, 300, 17, 255); },
         Expected(23, 12).Word(4, -1).Word(6, 300).Word(8, 17).Word(10, 255), false},
        {"BOX", [](RecordTest& t) { t.Get<decltype(&BOX)>("BOX")(1, 2, 3, 4, 5); },
         Expected(24, 14).Word(4, 1).Word(6, 2).Word(8, 3).Word(10, 4).Word(12, 5), false},
        {"DOT", [](RecordTest& t) { t.Get<decltype(&DOT)>("DOT")(-7, 8, 9); },
         Expected(25, 10).Word(4, -7).Word(6, 8).Word(8, 9), false},
        {"LN", [](RecordTest& t) { t.Get<decltype(&LN)>("LN")(10, 20, 30, 40, 6); },
         Expected(26, 14).Word(4, 10).Word(6, 20).Word(8, 30).Word(10, 40).Word(12, 6), false},
        {"BAR", [](RecordTest& t) { t.Get<decltype(&BAR)>("BAR")(5, 4, 3, 2, 1); },
         Expected(27, 14).Word(4, 5).Word(6, 4).Word(8, 3).Word(10, 2).Word(12, 1), false},
        {"SDRWMODE", [](RecordTest& t) { t.Get<decltype(&SDRWMODE)>("SDRWMODE")(1); },
         Expected(32, 6).Word(4, 1), true},
        {"BOXCUR", [](RecordTest& t) { t.Get<decltype(&BOXCUR)>("BOXCUR")(1, 2, 3, 4, 5); },
         Expected(36, 14).Word(4, 1).Word(6, 2).Word(8, 3).Word(10, 4).Word(12, 5), true},
        {"RMBOXCUR", [](RecordTest& t) { t.Get<decltype(&RMBOXCUR)>("RMBOXCUR")(); },
         Expected(37, 4), false},
        {"LNCUR", [](RecordTest& t) { t.Get<decltype(&LNCUR)>("LNCUR")(6, 7, 8, 9, 10); },
         Expected(38, 14).Word(4, 6).Word(6, 7).Word(8, 8).Word(10, 9).Word(12, 10), true},
        {"RMLNCUR", [](RecordTest& t) { t.Get<decltype(&RMLNCUR)>("RMLNCUR")(); }, Expected(39, 4),
         false},
        {"DL_OPEN", WithBlock("DL_OPEN", Block().Word(4, 99).Word(8, 1000).Word(10, -2)),
         Expected(61, 12).Word(8, 1000).Word(10, -2), true},
        {"DL_CLOSE", [](RecordTest& t) { t.Get<decltype(&DL_CLOSE)>("DL_CLOSE")(); },
         Expected(62, 4), true},
        {"DL_STATUS", WithBlock("DL_STATUS", Block()), Expected(60, 30), true},
        {"DL_QDRVCAP", WithBlock("DL_QDRVCAP", Block()), Expected(63, 28), true},
        {"DL_CREATE_DL", WithBlock("DL_CREATE_DL", Block()), Expected(42, 6), true},
        {"DL_SELECT", WithBlock("DL_SELECT", Block().Word(4, 3)), Expected(43, 6).Word(4, 3),
         false},
        {"DL_CLEAR", WithBlock("DL_CLEAR", Block().Word(4, 5)), Expected(55, 6).Word(4, 5), true},
        {"DL_START", [](RecordTest& t) { t.Get<decltype(&DL_START)>("DL_START")(); },
         Expected(52, 4), false},
        {"DL_STOP", [](RecordTest& t) { t.Get<decltype(&DL_STOP)>("DL_STOP")(); }, Expected(53, 4),
         false},
        {"DL_SET_COLOR", WithBlock("DL_SET_COLOR", Block().Word(4, 12)),
         Expected(48, 6).Word(4, 12), false},
        {"DL_SET_PICKID", WithBlock("DL_SET_PICKID", Block().Dword(4, 0x12345678)),
         Expected(47, 8).Dword(4, 0x12345678), false},
        {"DL_DEL_PICKID", WithBlock("DL_DEL_PICKID", Block().Dword(4, 0xFFFFFFFF)),
         Expected(54, 8).Dword(4, 0xFFFFFFFF), false},
        {"DL_POLYLINE", WithBlock("DL_POLYLINE", Block().Word(4, 2).Pointer(6, kPoints)),
         Expected(49, 18).Word(4, 2).Span(10, Bytes(std::begin(kPoints), std::end(kPoints))),
         false},
        {"DL_CREATE_WINVWP", WithBlock("DL_CREATE_WINVWP", Block()), Expected(44, 6), true},
        {"DL_WINVWP_ACTIVE", WithBlock("DL_WINVWP_ACTIVE", Block().Word(4, 2)),
         Expected(46, 6).Word(4, 2), false},
        {"DL_WINVWP_REPLAY", WithBlock("DL_WINVWP_REPLAY", Block().Word(4, 3)),
         Expected(45, 6).Word(4, 3), false},
        {"DL_WINVWP_FROZEN", WithBlock("DL_WINVWP_FROZEN", Block().Word(4, 4)),
         Expected(57, 6).Word(4, 4), false},
        {"DL_SET_WINVWP",
         WithBlock("DL_SET_WINVWP", Block()
                                        .Word(4, 77)
                                        .Word(6, 1)
                                        .Word(8, 2)
                                        .Word(10, 3)
                                        .Word(12, 4)
                                        .Word(14, -5)
                                        .Word(16, -6)
                                        .Word(18, -7)
                                        .Word(20, -8)
                                        .Word(22, 99)),
         Expected(50, 24)
             .Word(6, 1)
             .Word(8, 2)
             .Word(10, 3)
             .Word(12, 4)
             .Word(14, -5)
             .Word(16, -6)
             .Word(18, -7)
             .Word(20, -8),
         false},
        {"DL_WINVWP_CLEAR", WithBlock("DL_WINVWP_CLEAR", Block().Word(4, 1).Word(6, 2)),
         Expected(58, 8).Word(4, 1).Word(6, 2), false},
        {"DL_SET_PICKBOX",
         WithBlock("DL_SET_PICKBOX", Block().Word(4, 10).Word(6, 20).Word(8, 30).Word(10, 40)),
         Expected(51, 12).Word(4, 10).Word(6, 20).Word(8, 30).Word(10, 40), false},
        {"DL_PICK", WithBlock("DL_PICK", Block()), Expected(56, 8), true},
        {"LEV3_INIT", WithBlock("LEV3_INIT", Block().Word(4, 3).Dword(6, 0xABCDEF01)),
         Expected(100, 10).Word(4, 3).Dword(6, 0xABCDEF01), true},
        {"LEV3_INIT_INTER",
         WithBlock("LEV3_INIT_INTER",
                   Block().Word(4, 1).Dword(6, 0x01020304).Word(10, -1).Word(12, 9)),
         Expected(101, 14).Word(4, 1).Dword(6, 0x01020304).Word(10, -1).Word(12, 9), true},
        {"LEV3_ZF",
         WithBlock("LEV3_ZF",
                   Block().Word(4, 6).Dword(6, 0xDEAD).Dword(10, 8).Pointer(14, kPoints)),
         Expected(107, 26).Word(4, 6).Dword(6, 0).Dword(10, 8).Span(
             18, Bytes(std::begin(kPoints), std::end(kPoints))),
         true},
    };
}

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from RecordTest.
class RecordBytesTest : public RecordTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordBytesTest, WritesItsRecordAndFlushesOnlyWhenItMust) {
    const RecordCase& c = GetParam();
    c.call(*this);
    if (c.flushes) {
        // An assertion that stops the test, since without a batch there is nothing for LastBatch()
        // to return.
        ASSERT_EQ(BatchCount(), 1u) << "flushes at once";
    } else {
        // Checked before Flush(): afterwards both kinds of call have one batch and could no longer
        // be told apart.
        EXPECT_EQ(BatchCount(), 0u) << "only appends";
        Flush();
        ASSERT_EQ(BatchCount(), 1u);
    }
    const auto records = SplitRecords(LastBatch());
    // The batch must hold this one record, so an entry that appends something extra fails even if
    // its first record is right.
    ASSERT_EQ(records.size(), 1u);
    // Mismatch() gives an empty string when the record agrees; comparing with "" puts its text
    // into the failure output otherwise.
    EXPECT_EQ(c.expected.Mismatch(records[0]), "");
}

// The entry name becomes the last part of the test name, so a name may appear just once in the
// table and must consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EntryPoints, RecordBytesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Records whose host address field carries a token: non-zero exactly when the
// host pointer is.
TEST_F(RecordTest, HostAddressFieldsCarryNonZeroTokens) {
    // The text is a count byte, 2, followed by that many characters.
    const uint8_t text[] = {2, 'o', 'k'};
    Get<decltype(&TXT)>("TXT")(0, 0, text, 1, 0, 0, 0);
    const uint8_t pixels[] = {1, 2};
    Get<decltype(&PUTBITS)>("PUTBITS")(0, 0, 1, 0, pixels);
    Block polyline = Block().Word(4, 1).Pointer(6, kPoints);
    Get<BlockEntry>("DL_POLYLINE")(polyline.data());
    // No points and no pointer: this is the case whose address field must stay 0, in contrast to
    // the polyline before it.
    Block empty = Block().Word(4, 0).Pointer(6, nullptr);
    Get<BlockEntry>("DL_POLYLINE")(empty.data());
    Flush();
    const auto records = SplitRecords(LastBatch());
    // None of the four calls may hand the buffer over, or the last batch would hold fewer records.
    // They lie in call order, so index 2 is the polyline with one point and index 3 the empty one.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_NE(st::ReadU32(records[0].data(), st::kTxtAddress), 0u);
    EXPECT_NE(st::ReadU32(records[1].data(), st::kPutbitsAddress), 0u);
    EXPECT_NE(st::ReadU32(records[2].data(), st::kDlPolylineAddress), 0u);
    EXPECT_EQ(st::ReadU32(records[3].data(), st::kDlPolylineAddress), 0u);
    EXPECT_EQ(records[3].size(), 10u) << "a polyline of no points";
}

TEST_F(RecordTest, QueriesCopyTheirAnswersOut) {
    int16_t v[5] = {};
    Get<decltype(&QPALCAP)>("QPALCAP")(&v[0], &v[1], &v[2], &v[3], &v[4]);
    for (int i = 0; i < 5; ++i) {
        // The five answers follow the 4-byte header directly, at offsets 4, 6, 8, 10 and 12.
        EXPECT_EQ(v[i], AnswerWord(st::kCodeQpalcap, 4 + 2 * i));
    }
    Get<decltype(&QPGRES)>("QPGRES")(0, &v[0], &v[1], &v[2], &v[3]);
    for (int i = 0; i < 4; ++i) {
        // Offset 4 holds the index that was asked for, so the four answers start at 6 and end with
        // the word at 12. The array still has the QPALCAP values from above, so these must be
        // overwritten to pass.
        EXPECT_EQ(v[i], AnswerWord(st::kCodeQpgres, 6 + 2 * i));
    }
}

// An entry that returns one value through its parameter block. The value sits at the same offset
// in the record and in the block, so a single offset describes both.
struct BlockAnswerCase {
    const char* name;
    int16_t code;
    size_t offset;  // the answer's offset, in the record and in the block
    // Picks the width of the answer: 4 bytes when set, 2 otherwise. It decides how many block
    // bytes may change and how the value is read back.
    bool dword;
};
void PrintTo(const BlockAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockAnswerTest : public RecordTest, public ::testing::WithParamInterface<BlockAnswerCase> {};

TEST_P(BlockAnswerTest, AnswerIsWrittenBackIntoTheBlockAndNothingElse) {
    const BlockAnswerCase c = GetParam();
    Block block;
    // A non-zero pattern makes stray writes visible; in a zeroed block, a stray zero would go
    // unnoticed.
    block.bytes.fill(0xA5);
    // LEV3_ZF takes its byte count from offset 10 and its data pointer from 14. Left at the
    // pattern, it would have a huge count and a pointer to nowhere, so the count must be 0 before
    // the call.
    block.Word(4, 0).Dword(10, 0);  // level-3 data count 0
    // Copied after the inputs are set, so that these two fields count as unchanged and not as
    // writes by the entry.
    Block before = block;
    Get<BlockEntry>(c.name)(block.data());
    ASSERT_EQ(BatchCount(), 1u);
    const size_t width = c.dword ? 4 : 2;
    for (size_t i = 0; i < block.bytes.size(); ++i) {
        // Leaves out just the bytes of the answer. For LEV3_INIT, with offset 6 and a width of 4,
        // these are bytes 6 to 9; bytes 5 and 10 are compared again.
        if (i >= c.offset && i < c.offset + width) {
            continue;
        }
        EXPECT_EQ(block.bytes[i], before.bytes[i]) << "byte " << i;
    }
    if (c.dword) {
        EXPECT_EQ(st::ReadU32(block.data(), c.offset), AnswerDword(c.code, c.offset));
    } else {
        EXPECT_EQ(st::ReadI16(block.data(), c.offset), AnswerWord(c.code, c.offset));
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockAnswerTest,
                         ::testing::Values(BlockAnswerCase{"DL_CREATE_DL", 42, 4, false},
                                           BlockAnswerCase{"DL_CLEAR", 55, 4, false},
                                           BlockAnswerCase{"DL_CREATE_WINVWP", 44, 4, false},
                                           BlockAnswerCase{"DL_PICK", 56, 4, true},
                                           BlockAnswerCase{"LEV3_INIT", 100, 6, true},
                                           BlockAnswerCase{"LEV3_INIT_INTER", 101, 6, true},
                                           BlockAnswerCase{"LEV3_ZF", 107, 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordTest, DlStatusAndCapabilitiesFillTheirFields) {
    Block status;
    Get<BlockEntry>("DL_STATUS")(status.data());
    EXPECT_EQ(st::ReadI16(status.data(), 4), AnswerWord(st::kCodeDlStatus, 4));
    EXPECT_EQ(st::ReadI16(status.data(), 6), AnswerWord(st::kCodeDlStatus, 6));

    // Room for nine answers with a guard word on either side. The guards at index 0 and 10 keep -9
    // unless the copy starts too early or runs too long.
    std::array<int16_t, 11> words{};
    words.fill(-9);
    // The block carries a pointer to the second word, so the answers belong in words[1] to
    // words[9].
    Block caps = Block().Pointer(6, &words[1]);
    Get<BlockEntry>("DL_QDRVCAP")(caps.data());
    // This first answer comes back in the block itself, while the other nine go through the
    // pointer at offset 6.
    EXPECT_EQ(st::ReadI16(caps.data(), 4), AnswerWord(st::kCodeDlQdrvcap, 4));
    EXPECT_EQ(words[0], -9);
    for (size_t i = 0; i < 9; ++i) {
        // The words are read from record offsets 10 to 26, the last ending at 28, which is the
        // record length that Cases() expects for DL_QDRVCAP.
        EXPECT_EQ(words[1 + i], AnswerWord(st::kCodeDlQdrvcap, 10 + 2 * i)) << i;
    }
    EXPECT_EQ(words[10], -9) << "nine words only";
}

}  // namespace
}  // namespace adapter_test

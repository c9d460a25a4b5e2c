// Entry points with behaviour of their own: start and end, bit blocks, text,
// the drawing mode, cursors, local answers and the refusals that keep the
// adapter inside its buffer.
#include <cstring>

#include "adapter_fixture.h"
#include "kdx/command_stream.h"
#include "kdx/win32.h"

namespace adapter_test {
namespace {

namespace st = kdx::stream;

class EntryTest : public AdapterTest {
  protected:
    // An empty result means that no batch has gone out at all. With nothing waiting in the buffer
    // the flush adds none, and an older batch is returned again.
    std::vector<Bytes> FlushedRecords() {
        Flush();
        return BatchCount() == 0 ? std::vector<Bytes>{} : SplitRecords(LastBatch());
    }
    // The string carries its length in byte 0, followed by the characters. The fixed arguments
    // reappear in the record at offsets 4, 6, 12, 14 and 16, where TxtTest checks them.
    void Txt(const Bytes& string, int16_t flush) {
        Entry<decltype(&TXT)>("TXT")(10, 20, string.data(), 3, 4, 1, flush);
    }
    void Dot() { Entry<decltype(&DOT)>("DOT")(1, 2, 3); }
};

// ---- GINIT and GCLOSE ----------------------------------------------------

TEST_F(EntryTest, GinitOpensAnInstanceAndSendsItsRecord) {
    // The start value is sent along at offset 6 of the record, so 77 can be told from the 0 that
    // comes back.
    int16_t status = 77;
    char text[] = "host";
    Entry<decltype(&GINIT)>("GINIT")(12, 2, 3, 4, 5, &status, text);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text[0], '\0');
    ASSERT_EQ(Log().openWindows.size(), 1u);
    EXPECT_EQ(Log().openWindows[0], kHostWindow);
    EXPECT_NE(Log().openModuleInstances[0], 0u);
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().instance, Log().openResult);
    const auto records = SplitRecords(LastBatch());
    ASSERT_EQ(records.size(), 1u);
    const Expected ginit =
        Expected(1, 18).Word(4, 12).Word(6, 77).Word(10, 2).Word(12, 3).Word(14, 4).Word(16, 5);
    EXPECT_EQ(ginit.Mismatch(records[0]), "");
}

TEST_F(EntryTest, GinitStatusIsTheServersAnswer) {
    Log().hook = [](uint8_t* records, const stub::Batch&, void*) {
        // GINIT's record is the first in an empty buffer, so the batch start is also the record
        // start.
        st::WriteI16(records, st::kGinitStatus, -1);  // the server could not bind
    };
    EXPECT_EQ(Init(), -1);
}

TEST_F(EntryTest, SecondGinitAnswersMinusOneAndKeepsTheInstance) {
    ASSERT_EQ(Init(), 0);
    // Moves the mode off 42, so that the reset by the second GINIT becomes visible.
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    const size_t batches = BatchCount();
    EXPECT_EQ(Init(), -1);
    EXPECT_EQ(Log().openWindows.size(), 1u);
    EXPECT_EQ(BatchCount(), batches) << "no record";
    int16_t mode = 0;
    Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    EXPECT_EQ(mode, 42) << "only the local drawing mode is reset";
    Dot();
    Flush();
    EXPECT_EQ(LastBatch().instance, Log().openResult);
}

TEST_F(EntryTest, GinitFailsWhenTheServerRefusesAnInstance) {
    // An open result of 0 is a refusal: GINIT answers -1 without sending its record.
    Log().openResult = 0;
    EXPECT_EQ(Init(), -1);
    EXPECT_EQ(BatchCount(), 0u);
    // Still no instance: the next GINIT tries again.
    Log().openResult = 0x77;
    EXPECT_EQ(Init(), 0);
    EXPECT_EQ(Log().openWindows.size(), 2u);
}

TEST_F(EntryTest, GinitHandsTheCursorToTheSystemArrow) {
    // Setting no cursor first gives GCLOSE a known value to bring back, distinct from the arrow
    // and the cross.
    const win32::HCURSOR before = win32::SetCursor(0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(win32::GetCursor(), win32::LoadCursorA(nullptr, win32::IDC_ARROW()));
    Entry<decltype(&CHCUR)>("CHCUR")(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(win32::GetCursor(), win32::LoadCursorA(nullptr, win32::IDC_CROSS()));
    Entry<decltype(&GCLOSE)>("GCLOSE")();
    EXPECT_EQ(win32::GetCursor(), 0u) << "the cursor current before GINIT";
    win32::SetCursor(before);
}

TEST_F(EntryTest, GcloseSendsCodeTwoThenClosesTheInstance) {
    ASSERT_EQ(Init(), 0);
    Dot();
    // GCLOSE hands over by itself, so the waiting dot leaves in the same batch, ahead of the
    // closing record.
    Entry<decltype(&GCLOSE)>("GCLOSE")();
    const auto records = SplitRecords(LastBatch());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Expected(2, 4).Mismatch(records[1]), "");
    ASSERT_EQ(Log().closedInstances.size(), 1u);
    EXPECT_EQ(Log().closedInstances[0], Log().openResult);
    // Without an instance GCLOSE does nothing; GINIT opens a new one.
    const size_t batches = BatchCount();
    Entry<decltype(&GCLOSE)>("GCLOSE")();
    EXPECT_EQ(BatchCount(), batches);
    EXPECT_EQ(Log().closedInstances.size(), 1u);
    EXPECT_EQ(Init(), 0);
}

// ---- Entries that need an instance -----------------------------------------

TEST_F(EntryTest, RefreshEntriesNeedAnInstance) {
    Entry<decltype(&REALIZEPAL)>("REALIZEPAL")();
    Entry<decltype(&UPDATECOL)>("UPDATECOL")();
    Entry<decltype(&CPYMEM2SCR)>("CPYMEM2SCR")();
    EXPECT_EQ(BatchCount(), 0u);
    // The batch count shows that nothing was sent, this flush that nothing was left waiting in the
    // buffer.
    EXPECT_TRUE(FlushedRecords().empty());
}

TEST_F(EntryTest, RealizepalSendsRealisationAndRefreshInOneBatch) {
    ASSERT_EQ(Init(), 0);
    Dot();
    // REALIZEPAL needs no separate flush: it sends the batch itself, with its two records behind
    // the waiting dot.
    Entry<decltype(&REALIZEPAL)>("REALIZEPAL")();
    const auto records = SplitRecords(LastBatch());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Expected(120, 4).Mismatch(records[1]), "");
    EXPECT_EQ(Expected(122, 4).Mismatch(records[2]), "");
    Entry<decltype(&UPDATECOL)>("UPDATECOL")();
    EXPECT_EQ(Expected(121, 4).Mismatch(SplitRecords(LastBatch()).at(0)), "");
}

TEST_F(EntryTest, RecordsBeforeGinitGoOutWithInstanceZero) {
    Dot();
    Flush();
    EXPECT_EQ(LastBatch().instance, 0u);
}

// ---- Local answers -----------------------------------------------------------

TEST_F(EntryTest, LocalAnswersNeedNoRecord) {
    // The start values differ from the expected answers, so the checks prove a write. The two poly
    // values are the exception: there the call must leave 3 and 4 alone.
    int16_t idx = 0, pages = 0, caps = 9, txtn = 0;
    std::array<int16_t, 5> saved{};
    saved.fill(5);
    Entry<decltype(&QPALIDX)>("QPALIDX")(&idx, 0, 0, 0);
    Entry<decltype(&QPGN)>("QPGN")(&pages);
    Entry<decltype(&QPGCAP)>("QPGCAP")(&caps);
    Entry<decltype(&QTXTN)>("QTXTN")(&txtn);
    Entry<decltype(&PGSAVE)>("PGSAVE")(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4]);
    int16_t poly1 = 3, poly2 = 4;
    Entry<decltype(&QPOLYGNCAP)>("QPOLYGNCAP")(&poly1, &poly2);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(caps, 0);
    EXPECT_EQ(txtn, 1);
    EXPECT_EQ(saved, (std::array<int16_t, 5>{}));
    EXPECT_EQ(poly1, 3);
    EXPECT_EQ(poly2, 4);
    EXPECT_TRUE(FlushedRecords().empty());
}

TEST_F(EntryTest, DrawingModeIs42AfterGinitAndFollowsSdrwmode) {
    ASSERT_EQ(Init(), 0);
    int16_t mode = 0;
    Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    EXPECT_EQ(mode, 42);
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    EXPECT_EQ(mode, 1);
}

TEST_F(EntryTest, LinesInExclusiveOrModeHideTheMouseCursor) {
    ASSERT_EQ(Init(), 0);
    Entry<decltype(&LN)>("LN")(0, 0, 5, 5, 1);
    EXPECT_NE(win32::GetCursor(), 0u) << "mode 42 keeps the cursor";
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    Entry<decltype(&LN)>("LN")(0, 0, 5, 5, 1);
    // A cursor handle of 0 means that no cursor is shown. LN in mode 1 hides it, and ARROWCUR
    // brings it back for the polyline check that follows.
    EXPECT_EQ(win32::GetCursor(), 0u);
    Entry<decltype(&ARROWCUR)>("ARROWCUR")(0, 0, 0);
    EXPECT_NE(win32::GetCursor(), 0u);
    uint8_t points[4] = {};
    std::array<uint8_t, 16> block{};
    // The block holds the point count as a word at offset 4 and the data pointer right after it at
    // offset 6. That place is not aligned for a pointer, hence the memcpy.
    st::WriteI16(block.data(), 4, 1);
    void* p = points;
    std::memcpy(block.data() + 6, &p, sizeof p);
    Entry<void (*)(void*)>("DL_POLYLINE")(block.data());
    EXPECT_EQ(win32::GetCursor(), 0u);
}

// ---- Bit blocks ------------------------------------------------------------------

struct SingleColourCase {
    const char* name;
    int16_t x1, x2;
    Bytes row;
    bool asLine;
};
void PrintTo(const SingleColourCase& c, std::ostream* os) {
    *os << c.name;
}

class PutbitsRowTest : public EntryTest, public ::testing::WithParamInterface<SingleColourCase> {};

// A row of one colour becomes a line record of 12 bytes, whatever its width; other rows keep the
// 16-byte header and their pixels. The corners are expected in the order the host gave them, so
// RightToLeft sends 3 and then 0.
TEST_P(PutbitsRowTest, SingleColourRowGoesOutAsAHorizontalLine) {
    const SingleColourCase& c = GetParam();
    Entry<decltype(&PUTBITS)>("PUTBITS")(c.x1, 9, c.x2, 9, c.row.data());
    const auto records = FlushedRecords();
    ASSERT_EQ(records.size(), 1u);
    if (c.asLine) {
        const Expected hln =
            Expected(23, 12).Word(4, c.x1).Word(6, c.x2).Word(8, 9).Word(10, c.row[0]);
        EXPECT_EQ(hln.Mismatch(records[0]), "");
    } else {
        const Expected put = Expected(14, static_cast<int>(16 + c.row.size()))
                                 .Word(4, c.x1)
                                 .Word(6, 9)
                                 .Word(8, c.x2)
                                 .Word(10, 9)
                                 .Span(16, c.row);
        EXPECT_EQ(put.Mismatch(records[0]), "");
    }
}

// The width follows from the distance between the corners: 3 to 0 is four pixels, as 0 to 3 is.
// The differing pixel comes once at the end and once at the start, so a comparison that leaves out
// either end would be caught.
INSTANTIATE_TEST_SUITE_P(
    Rows, PutbitsRowTest,
    ::testing::Values(SingleColourCase{"AllSevens", 0, 3, {7, 7, 7, 7}, true},
                      SingleColourCase{"RightToLeft", 3, 0, {200, 200, 200, 200}, true},
                      SingleColourCase{"OneByte", 5, 5, {9}, true},
                      SingleColourCase{"LastDiffers", 0, 3, {7, 7, 7, 8}, false},
                      SingleColourCase{"FirstDiffers", 0, 2, {1, 7, 7}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryTest, MultiRowPutbitsReversesTheRowsAndMakesTheNextTxtFlush) {
    const uint8_t src[] = {1, 2, 3, 4, 5, 6};
    // The rows 1 2 3 and 4 5 6 are sent last row first, as 4 5 6 1 2 3, in a record of 16 + 6 = 22
    // bytes.
    Entry<decltype(&PUTBITS)>("PUTBITS")(0, 0, 2, 1, src);
    EXPECT_EQ(BatchCount(), 0u) << "PUTBITS never flushes";
    Txt({1, 'A'}, 0);  // a one-character text without flush request
    // A one-character text does not flush on its own, so this batch comes from the pending row
    // image that the block left behind.
    ASSERT_EQ(BatchCount(), 1u);
    const auto records = SplitRecords(LastBatch());
    ASSERT_EQ(records.size(), 2u);
    const Expected put =
        Expected(14, 22).Word(4, 0).Word(6, 0).Word(8, 2).Word(10, 1).Span(16, {4, 5, 6, 1, 2, 3});
    EXPECT_EQ(put.Mismatch(records[0]), "");
    EXPECT_NE(st::ReadU32(records[0].data(), st::kPutbitsAddress), 0u);
    // The pending row image was cleared by that flush.
    Txt({1, 'B'}, 0);
    EXPECT_EQ(BatchCount(), 1u);
}

TEST_F(EntryTest, RowImageStaysPendingAcrossOtherFlushes) {
    const uint8_t src[] = {1, 2, 3, 4};
    Entry<decltype(&PUTBITS)>("PUTBITS")(0, 0, 1, 1, src);
    int16_t w = 0, h = 0;
    // The query sends the two-row block in its own batch, but the image stays marked as pending,
    // so the one-character text after it still flushes and makes batch two.
    Entry<decltype(&QTXTRES)>("QTXTRES")(1, &w, &h);
    ASSERT_EQ(BatchCount(), 1u);
    Txt({1, 'A'}, 0);
    EXPECT_EQ(BatchCount(), 2u) << "only a TXT flush clears it";
}

TEST_F(EntryTest, GetbitsOfThreeByTwoCopiesEightBytes) {
    std::array<uint8_t, 12> dst{};
    dst.fill(0xEE);
    // The corners are swapped on both axes: x 4 to 2 and y 6 to 5, three wide and two high. Rows
    // travel at an even width, so 2 x 4 = 8 bytes come back, and the host's buffer must hold 8,
    // not 6.
    Entry<decltype(&GETBITS)>("GETBITS")(4, 6, 2, 5, dst.data());
    ASSERT_EQ(BatchCount(), 1u);
    const auto records = SplitRecords(LastBatch());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Expected(13, 24).Word(4, 4).Word(6, 6).Word(8, 2).Word(10, 5).Mismatch(records[0]),
              "");
    // The pattern runs on through the padding bytes at 3 and 7, which are copied as well; byte 7
    // must be 7 * 7 + 1 = 50.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(dst[i], AnswerPixel(i)) << i;
    }
    for (size_t i = 8; i < dst.size(); ++i) {
        EXPECT_EQ(dst[i], 0xEE) << "past the block: " << i;
    }
}

// ---- Text ----------------------------------------------------------------------------

struct TxtCase {
    const char* name;
    Bytes string;
    int16_t flushArgument;
    int16_t flushRequest;  // the record's offset 18
};
void PrintTo(const TxtCase& c, std::ostream* os) {
    *os << c.name;
}

class TxtTest : public EntryTest, public ::testing::WithParamInterface<TxtCase> {};

TEST_P(TxtTest, RecordAndFlushRequest) {
    const TxtCase& c = GetParam();
    Dot();
    Txt(c.string, c.flushArgument);
    EXPECT_EQ(BatchCount(), c.flushRequest != 0 ? 1u : 0u);
    // A request sends the batch inside TXT, so it is read from the log at once; without one, the
    // test has to flush first.
    const auto records = c.flushRequest != 0 ? SplitRecords(LastBatch()) : FlushedRecords();
    ASSERT_EQ(records.size(), 2u) << "the dot before it goes in the same batch";
    const size_t n = c.string[0];
    Bytes characters(c.string.begin() + 1, c.string.end());
    characters.push_back(0);
    // The record is 20 header bytes, the characters and a closing zero: "hi" takes 23 bytes. The
    // host's length byte is not part of the text sent.
    const Expected txt = Expected(19, static_cast<int>(21 + n))
                             .Word(4, 10)
                             .Word(6, 20)
                             .Word(12, 3)
                             .Word(14, 4)
                             .Word(16, 1)
                             .Word(18, c.flushRequest)
                             .Span(20, characters);
    EXPECT_EQ(txt.Mismatch(records[1]), "");
    EXPECT_NE(st::ReadU32(records[1].data(), st::kTxtAddress), 0u);
}

Bytes LongString(size_t n) {
    // Byte 0 holds the count, which limits a string to 255 characters; that longest one makes a
    // record of 276 bytes.
    Bytes s(n + 1, 'x');
    s[0] = static_cast<uint8_t>(n);
    return s;
}

// Flush argument 2 has bit 0 clear and asks for nothing, while 0x0101 has it set and is recorded
// as plain 1. Strings of no or one character record 0 even when the host passes 1.
INSTANTIATE_TEST_SUITE_P(Strings, TxtTest,
                         ::testing::Values(TxtCase{"OneCharacterNeverRequests", {1, 'A'}, 1, 0},
                                           TxtCase{"OneCharacterNoFlush", {1, 'A'}, 0, 0},
                                           TxtCase{"EmptyNeverRequests", {0}, 1, 0},
                                           TxtCase{"TwoCharactersRequest", {2, 'h', 'i'}, 1, 1},
                                           TxtCase{"TwoCharactersNoRequest", {2, 'h', 'i'}, 0, 0},
                                           TxtCase{"OnlyBitZeroCounts", {2, 'h', 'i'}, 2, 0},
                                           TxtCase{"HighByteIgnored", {2, 'h', 'i'}, 0x0101, 1},
                                           TxtCase{"LongestString", LongString(255), 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryTest, TextAfterAnOddRecordStartsAtAnOddOffset) {
    Txt({2, 'a', 'b'}, 0);  // 23 bytes
    Dot();
    const auto records = FlushedRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 23u);
    // Records follow each other without padding, so the dot starts at offset 23 and its words sit
    // at odd offsets.
    EXPECT_EQ(Expected(25, 10).Word(4, 1).Word(6, 2).Word(8, 3).Mismatch(records[1]), "");
}

// ---- Refusals that keep records inside the buffer -------------------------------------

struct BlockRefusalCase {
    const char* name;
    const char* entry;
    size_t countOffset;
    uint32_t count;
    // Width of the count field: four bytes when true, else two. The data pointer follows directly
    // after it.
    bool dword;
    bool accepted;
    int length;
};
void PrintTo(const BlockRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockRefusalTest : public EntryTest,
                         public ::testing::WithParamInterface<BlockRefusalCase> {};

TEST_P(BlockRefusalTest, LongPayloadsAreRefusedNeverOverrun) {
    const BlockRefusalCase& c = GetParam();
    Bytes payload(1 << 18, 0x5A);
    std::array<uint8_t, 24> block{};
    if (c.dword) {
        st::WriteU32(block.data(), c.countOffset, c.count);
    } else {
        st::WriteU16(block.data(), c.countOffset, static_cast<uint16_t>(c.count));
    }
    void* data = payload.data();
    std::memcpy(block.data() + c.countOffset + (c.dword ? 4 : 2), &data, sizeof data);
    Dot();
    Entry<void (*)(void*)>(c.entry)(block.data());
    Flush();
    std::vector<Bytes> records;
    // A long record pushes the dot out in an earlier batch, so the records are gathered over the
    // whole log and not only from the last batch.
    for (const stub::Batch& batch : Log().batches) {
        for (Bytes& record : SplitRecords(batch)) {
            records.push_back(std::move(record));
        }
    }
    if (c.accepted) {
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].size(), static_cast<size_t>(c.length));
    } else {
        ASSERT_EQ(records.size(), 1u) << "only the dot";
    }
}

// A polyline takes 10 bytes plus 4 per point: 4093 points give 16382, 4094 give 16386, which is
// over. LEV3_ZF takes 18 plus its count, so 16366 fills the buffer exactly. Cut to 16 bits,
// 0x10005 would pass as 5; as a signed number 0xFFFFFFFF is -1, and 18 - 1 would seem to fit.
INSTANTIATE_TEST_SUITE_P(
    Payloads, BlockRefusalTest,
    ::testing::Values(
        BlockRefusalCase{"PolylineLongest", "DL_POLYLINE", 4, 4093, false, true, 16382},
        BlockRefusalCase{"PolylineTooLong", "DL_POLYLINE", 4, 4094, false, false, 0},
        BlockRefusalCase{"PolylineNegative", "DL_POLYLINE", 4, 0xFFFF, false, false, 0},
        BlockRefusalCase{"ZfExactFit", "LEV3_ZF", 10, 16366, true, true, 16384},
        BlockRefusalCase{"ZfOneTooMany", "LEV3_ZF", 10, 16367, true, false, 0},
        BlockRefusalCase{"ZfCountAbove64K", "LEV3_ZF", 10, 0x10005, true, false, 0},
        BlockRefusalCase{"ZfNegativeCount", "LEV3_ZF", 10, 0xFFFFFFFF, true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryTest, DlSelectOfANegativeListSendsNothing) {
    std::array<uint8_t, 8> block{};
    // The list number is a signed word at offset 4; with -1 no record may reach the buffer.
    st::WriteI16(block.data(), 4, -1);
    Entry<void (*)(void*)>("DL_SELECT")(block.data());
    EXPECT_TRUE(FlushedRecords().empty());
}

TEST_F(EntryTest, NullHostPointersAreLeftAlone) {
    // A null source, string or answer pointer must not be dereferenced. A crash is what would fail
    // the test here, as most of these calls have nothing to compare.
    Entry<decltype(&PUTBITS)>("PUTBITS")(0, 0, 3, 3, nullptr);
    Entry<decltype(&TXT)>("TXT")(0, 0, nullptr, 1, 0, 0, 1);
    Entry<decltype(&QPALRGB)>("QPALRGB")(0, nullptr, nullptr, nullptr);
    Entry<decltype(&GETBITS)>("GETBITS")(0, 0, 1, 1, nullptr);
    for (const char* name : {"DL_OPEN", "DL_STATUS", "DL_CLEAR", "DL_PICK", "LEV3_ZF"}) {
        Entry<void (*)(void*)>(name)(nullptr);
    }
    int16_t status = 3;
    Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, &status, nullptr);
    EXPECT_EQ(status, 0);
    // An instance is already open, so this call is refused, and with a null status there is
    // nowhere to write the -1.
    Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, nullptr, nullptr);
}

TEST_F(EntryTest, EntriesThatDoNothing) {
    Entry<decltype(&PGREST)>("PGREST")(1, 2);
    Entry<decltype(&GPORT)>("GPORT")(1);
    Entry<decltype(&GADDR)>("GADDR")(1);
    Entry<decltype(&CALCBITS)>("CALCBITS")(1, 2, 3, 4, 5, 6);
    Entry<decltype(&PUTPIX)>("PUTPIX")(1, 2, 3, 4, 5, 6);
    Entry<decltype(&CPYBITS)>("CPYBITS")(1, 2, 3, 4, 5, 6, 7, 8);
    Entry<decltype(&HLNDTH)>("HLNDTH")(1, 2, 3);
    Entry<decltype(&DEFDTH)>("DEFDTH")(1, 2, 3);
    Entry<decltype(&POLYGN)>("POLYGN")(1, 2, 3, 4, 5, 6, 7);
    Entry<decltype(&SETDRAWMODE)>("SETDRAWMODE")(1);
    Entry<decltype(&SETDC2PRN)>("SETDC2PRN")(1);
    Entry<decltype(&BLITBITS)>("BLITBITS")();
    Entry<decltype(&CPYSCR2MEM)>("CPYSCR2MEM")();
    Entry<decltype(&SETDC2SCR)>("SETDC2SCR")();
    Entry<decltype(&SETDC2MEM)>("SETDC2MEM")();
    Entry<decltype(&RMCHCUR)>("RMCHCUR")();
    Entry<decltype(&RMARROWCUR)>("RMARROWCUR")();
    Entry<decltype(&DL_SET_INTR)>("DL_SET_INTR")(nullptr);
    // One flush at the end covers the whole list: a record left by a call above would show up
    // here.
    EXPECT_TRUE(FlushedRecords().empty());
}

}  // namespace
}  // namespace adapter_test

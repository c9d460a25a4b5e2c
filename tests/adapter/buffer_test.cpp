// The command buffer: allocation at the edges of its 16384 bytes, the
// hand-over and what it carries, the busy flag and the unbound thunk.
#include <filesystem>
#include <numeric>

#include "adapter_fixture.h"
#include "kdx/command_stream.h"
#include "kdx/win16.h"

namespace adapter_test {
namespace {

namespace st = kdx::stream;

// A one-row block of `width` distinct-enough bytes, so it never goes out as a line.
Bytes MixedRow(size_t width) {
    Bytes row(width);
    // The values count up and wrap at 256 (254, 255, 0, 1), so neighbours differ in a row of two
    // pixels or more. A one-pixel row would count as a single colour and leave as a line.
    std::iota(row.begin(), row.end(), uint8_t{1});
    return row;
}

class BufferTest : public AdapterTest {
  protected:
    // A PUTBITS record of exactly `length` bytes (one row).
    void PutRecordOfLength(int length) {
        // The record is a 16-byte header plus one byte per pixel, so `length` must be at least 18
        // to give a mixed row. The pixels sit in a member and stay alive until the next call
        // replaces them.
        row_ = MixedRow(static_cast<size_t>(length - 16));
        // Both corners belong to the block, hence the extra minus one: length 16384 gives 16368
        // pixels, x from 0 to 16367.
        const auto x2 = static_cast<int16_t>(length - 16 - 1);
        Entry<decltype(&PUTBITS)>("PUTBITS")(0, 5, x2, 5, row_.data());
    }
    void Dot() { Entry<decltype(&DOT)>("DOT")(1, 2, 3); }
    Bytes row_;
};

TEST_F(BufferTest, BatchCarriesInstanceCountBytesAndSegmentedAddress) {
    ASSERT_EQ(Init(), 0);
    Dot();
    Dot();
    Flush();
    const stub::Batch& batch = LastBatch();
    EXPECT_EQ(batch.instance, Log().openResult);
    EXPECT_EQ(batch.count, 2);
    EXPECT_EQ(batch.bytes, 20u);
    // The shift binds tighter than the mask, so this tests bits 16 to 18, the lowest three of the
    // address's high word.
    EXPECT_EQ(batch.address & 0x7u << 16, 0x7u << 16) << "a selector carries its low bits";
    // The translation reaches exactly to the end of the buffer.
    EXPECT_EQ(batch.extent, st::kBufferSize);
    EXPECT_EQ(SplitRecords(batch).size(), 2u);
}

TEST_F(BufferTest, EveryHandOverStartsAtTheBufferStart) {
    Dot();
    Flush();
    Dot();
    Dot();
    Flush();
    ASSERT_EQ(BatchCount(), 2u);
    // Equal addresses show that the write position went back to the start after the first batch;
    // the count of 2 shows that the record counter did too.
    EXPECT_EQ(Log().batches[0].address, Log().batches[1].address);
    EXPECT_EQ(Log().batches[1].count, 2);
}

TEST_F(BufferTest, RecordOfExactlyTheBufferSizeFlushesTheEarlierRecordsFirst) {
    Dot();
    // 10 + 16384 bytes exceed the buffer, so the dot must leave before the block is written.
    PutRecordOfLength(16384);
    ASSERT_EQ(BatchCount(), 1u);  // the dot went out alone
    EXPECT_EQ(LastBatch().count, 1);
    EXPECT_EQ(st::RecordCode(LastBatch().data.data()), st::kCodeDot);
    // The buffer is full: the next record pushes the block out on its own.
    Dot();
    ASSERT_EQ(BatchCount(), 2u);
    EXPECT_EQ(LastBatch().count, 1);
    EXPECT_EQ(LastBatch().bytes, 16384u);
    EXPECT_EQ(st::RecordCode(LastBatch().data.data()), st::kCodePutbits);
    Flush();
    EXPECT_EQ(BatchCount(), 3u);
    EXPECT_EQ(LastBatch().bytes, 10u);
}

TEST_F(BufferTest, RecordOfExactlyTheBufferSizeInAnEmptyBufferMakesNoEmptyHandOver) {
    PutRecordOfLength(16384);
    // The flush that makes room has to be skipped while nothing is waiting; the record fills the
    // buffer exactly and stays there.
    EXPECT_EQ(BatchCount(), 0u);
    Flush();
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().bytes, 16384u);
}

struct OversizeCase {
    const char* what;
    int16_t x1, y1, x2, y2;
};
void PrintTo(const OversizeCase& c, std::ostream* os) {
    *os << c.what;
}

class OversizeTest : public BufferTest, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(OversizeTest, BlockTooLargeForTheBufferIsRefusedAndTheBufferKept) {
    const OversizeCase c = GetParam();
    Dot();
    // The largest cases describe far more than these 131072 pixels, so the size has to be refused
    // before a pixel is read.
    Bytes pixels(1 << 17);
    // Mixed values matter for the one-row cases: a single-colour row would leave as a short line
    // record and never meet the size limit.
    std::iota(pixels.begin(), pixels.end(), uint8_t{0});
    Entry<decltype(&PUTBITS)>("PUTBITS")(c.x1, c.y1, c.x2, c.y2, pixels.data());
    Bytes dst(1 << 17, 0xEE);
    Entry<decltype(&GETBITS)>("GETBITS")(c.x1, c.y1, c.x2, c.y2, dst.data());
    EXPECT_EQ(BatchCount(), 0u) << c.what;
    EXPECT_EQ(dst[0], 0xEE) << "the host's destination stays untouched";
    Flush();
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().count, 1) << "only the dot";
    EXPECT_EQ(LastBatch().bytes, 10u);
}

// Two rows of 8185 need 16 + 16370 = 16386 bytes. 65536 becomes 0 in 16 bits, 65536 x 65536
// becomes 0 in 32 bits, and 4096 x 4096 = 0x1000000 has a zero low word, so a size computed too
// narrowly would look like a bare 16-byte header and pass.
INSTANTIATE_TEST_SUITE_P(
    Blocks, OversizeTest,
    ::testing::Values(OversizeCase{"one byte too many: 16 + 16369", 0, 0, 16368, 0},
                      OversizeCase{"two rows of 8185", 0, 0, 8184, 1},
                      OversizeCase{"65536 wide, would wrap to 16 + 0", -32768, 0, 32767, 0},
                      OversizeCase{"65536 x 65536, would wrap to 16", -32768, -32768, 32767, 32767},
                      OversizeCase{"4096 x 4096 (16 MB, wraps to 16 bytes)", 0, 0, 4095, 4095}));

TEST_F(BufferTest, GetbitsCountsRowsAtTheirEvenWidth) {
    // 1023 x 16 pixels fit as a written block (16384 bytes) but not as a read
    // block, whose rows travel 1024 bytes wide.
    Bytes dst(1024 * 16, 0xEE);
    // The width 1023 rounds up to 1024, so 16 rows need 16 + 16384 = 16400 bytes; one row less
    // needs 15376.
    Entry<decltype(&GETBITS)>("GETBITS")(0, 0, 1022, 15, dst.data());
    EXPECT_EQ(BatchCount(), 0u);
    EXPECT_EQ(dst[0], 0xEE);
    Entry<decltype(&GETBITS)>("GETBITS")(0, 0, 1022, 14, dst.data());
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().bytes, 16u + 1024 * 15);
}

TEST_F(BufferTest, AlmostFullBufferIsFlushedForTheNextRecord) {
    PutRecordOfLength(16380);
    EXPECT_EQ(BatchCount(), 0u);
    Entry<decltype(&STXT)>("STXT")(3);
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().bytes, 16380u);
    EXPECT_EQ(LastBatch().count, 1);
    Flush();
    ASSERT_EQ(BatchCount(), 2u);
    EXPECT_EQ(LastBatch().address, Log().batches[0].address);
    EXPECT_EQ(LastBatch().bytes, 6u);
    EXPECT_EQ(st::RecordCode(LastBatch().data.data()), st::kCodeStxt);
}

TEST_F(BufferTest, RecordThatStillFitsIsNotFlushed) {
    PutRecordOfLength(16374);
    Entry<decltype(&STXT)>("STXT")(3);  // 16380: fits
    Dot();                              // 10 more: does not
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().count, 2);
    EXPECT_EQ(LastBatch().bytes, 16380u);
}

TEST_F(BufferTest, FlushOfAnEmptyBufferMakesNoCall) {
    Flush();
    Flush();
    EXPECT_EQ(BatchCount(), 0u);
}

TEST_F(BufferTest, AnswersAreReadableAfterTheFlush) {
    int16_t r = 0, g = 0, b = 0;
    Entry<decltype(&QPALRGB)>("QPALRGB")(9, &r, &g, &b);
    EXPECT_EQ(r, AnswerWord(st::kCodeQpalrgb, 6));
    EXPECT_EQ(g, AnswerWord(st::kCodeQpalrgb, 8));
    EXPECT_EQ(b, AnswerWord(st::kCodeQpalrgb, 10));
}

TEST_F(BufferTest, QueryAnswersFromItsOwnRecordAfterEarlierRecords) {
    Dot();
    Dot();
    int16_t w = 0, h = 0;
    // The query's record starts 20 bytes into the buffer, behind the two dots. Offsets 6 and 8
    // count from there; taken from the buffer start they would hit a dot.
    Entry<decltype(&QTXTRES)>("QTXTRES")(1, &w, &h);
    ASSERT_EQ(BatchCount(), 1u);
    EXPECT_EQ(LastBatch().count, 3);
    EXPECT_EQ(w, AnswerWord(st::kCodeQtxtres, 6));
    EXPECT_EQ(h, AnswerWord(st::kCodeQtxtres, 8));
}

// A host call made from a window message while the batch runs.
struct Reentry {
    AdapterTest* test;
    void (*call)(AdapterTest*, void* adapter);
};

void ReenterDuringHandOver(uint8_t* records, const stub::Batch& batch, void* context) {
    AnswerRecords(records, batch, nullptr);
    auto* reentry = static_cast<Reentry*>(context);
    reentry->call(reentry->test, nullptr);
}

class BusyTest : public BufferTest {
  protected:
    // The log keeps only a pointer to the re-entry data and uses it later, during a flush, so the
    // data lives in the fixture and not on this function's stack.
    void CallsDuringHandOver(void (*call)(AdapterTest*, void*)) {
        reentry_ = {this, call};
        Log().hook = &ReenterDuringHandOver;
        Log().context = &reentry_;
    }
    Reentry reentry_{};

  public:
    // Public because the test's lambda calls it through a BusyTest pointer, and C++ denies a
    // derived class protected access through its base type. The start values 7 and 11 to 13 show
    // whether a nested call wrote an answer.
    void NestedCalls() {
        Dot();
        int16_t status = 7;
        char text[2] = "x";
        Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, &status, text);
        nestedStatus_ = status;
        int16_t r = 11, g = 12, b = 13;
        Entry<decltype(&QPALRGB)>("QPALRGB")(1, &r, &g, &b);
        nestedAnswers_ = {r, g, b};
        Dot();  // the GINIT above must not have cleared the busy flag
        Flush();
    }
    int16_t nestedStatus_ = 0;
    std::array<int16_t, 3> nestedAnswers_{};
};

TEST_F(BusyTest, CallsDuringAHandOverAreNoOps) {
    ASSERT_EQ(Init(), 0);
    // Installed after Init, so GINIT's own batch ran without nested calls and only the bar's
    // hand-over re-enters.
    CallsDuringHandOver(
        [](AdapterTest* test, void*) { static_cast<BusyTest*>(test)->NestedCalls(); });
    Entry<decltype(&BAR)>("BAR")(1, 2, 3, 4, 5);
    Flush();
    // The plain answering hook goes back in, or the later flushes would run the nested calls
    // again.
    Log().hook = &AnswerRecords;
    ASSERT_EQ(BatchCount(), 2u) << "GINIT's batch and the bar's";
    EXPECT_EQ(LastBatch().count, 1);
    EXPECT_EQ(nestedStatus_, -1);
    EXPECT_EQ(nestedAnswers_, (std::array<int16_t, 3>{11, 12, 13}));
    // Nothing the nested calls did reached the buffer.
    Flush();
    EXPECT_EQ(BatchCount(), 2u);
    // The open instance is kept.
    Dot();
    Flush();
    EXPECT_EQ(LastBatch().instance, Log().openResult);
}

TEST_F(AdapterTest, WithoutTheThunkLibraryTheAdapterLoadsAndDropsBatches) {
    UnloadAdapter();
    const auto empty = std::filesystem::path(::testing::TempDir()) / "no_thunk_here";
    std::filesystem::create_directories(empty);
    kdx_host_clear_logs();
    LoadAdapter(empty.string());
    EXPECT_EQ(MessageLog(), "tavoERROR message\tTAVOW2W: Unable to load TAVOTH32.DLL!\n");
    EXPECT_EQ(Init(), -1);
    Entry<decltype(&DOT)>("DOT")(1, 2, 3);
    int16_t r = 3, g = 4, b = 5;
    // DOT only fills the buffer; a query hands over at once, so this call is the one that meets
    // the unbound thunk.
    Entry<decltype(&QPALRGB)>("QPALRGB")(1, &r, &g, &b);
    EXPECT_EQ(BatchCount(), 0u);
}

TEST_F(AdapterTest, AfterWepNothingIsHandedOver) {
    EXPECT_EQ(Entry<decltype(&WEP)>("WEP")(0), 1);
    EXPECT_EQ(Entry<decltype(&WEP)>("WEP")(0), 1);
    Entry<decltype(&DOT)>("DOT")(1, 2, 3);
    Flush();
    EXPECT_EQ(BatchCount(), 0u);
}

}  // namespace
}  // namespace adapter_test

// The batch walk reads nothing outside the batch. Each batch lies at the very
// end of its own heap block (under AddressSanitizer any read past it fails at
// once) and reaches the server as the thunk layer hands it over: through a
// 16:16 address translated by the platform, which tells the server where the
// adapter's segment ends.
#include <memory>

#include "kdx/win16.h"
#include "server_fixture.h"

namespace kdx::test {
namespace {

constexpr int16_t kProbe = stream::kCodeCpymem2scr;  // logs LIB_InvalidAreaP(-2,0,0)

// Raw bytes of a batch, built record by record.
struct RawBatch {
    std::vector<uint8_t> bytes;
    void Record(int16_t code, int16_t length, size_t size) {
        const size_t at = bytes.size();
        bytes.resize(at + size);
        if (size >= 2) {
            stream::WriteI16(bytes.data(), at, code);
        }
        if (size >= 4) {
            stream::WriteI16(bytes.data(), at + 2, length);
        }
    }
    void Record(int16_t code, int16_t length) { Record(code, length, length < 4 ? 4 : length); }
    void Junk(size_t size) { bytes.resize(bytes.size() + size, 0xEE); }
};

// A heap block that holds exactly the batch, with a selector over it.
class Segment {
  public:
    explicit Segment(const std::vector<uint8_t>& bytes)
        : size_(bytes.size() > 0 ? bytes.size() : 1), block_(new uint8_t[size_]) {
        std::copy(bytes.begin(), bytes.end(), block_.get());
        selector_ = win32::AllocSelectorFor(block_.get(), static_cast<win32::DWORD>(size_ - 1));
    }
    ~Segment() { win32::FreeSelectorFor(selector_); }
    // The flat pointer as the thunk layer gets it.
    void* Translated(size_t bytes) {
        return win32::WOWGetVDMPointer(static_cast<win32::DWORD>(selector_) << 16,
                                       static_cast<win32::DWORD>(bytes), win32::TRUE);
    }
    const uint8_t* Data() const { return block_.get(); }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> block_;
    win32::WORD selector_ = 0;
};

struct WalkCase {
    const char* name;
    RawBatch batch;
    int32_t count;
    size_t probesRun;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

RawBatch Probes(int n) {
    RawBatch b;
    for (int i = 0; i < n; ++i) {
        b.Record(kProbe, 4);
    }
    return b;
}

std::vector<WalkCase> Cases() {
    std::vector<WalkCase> cases;
    auto add = [&](const char* name, RawBatch b, int32_t count, size_t run) {
        cases.push_back({name, std::move(b), count, run});
    };
    {
        RawBatch b = Probes(1);
        b.Record(kProbe, 0);
        b.Record(kProbe, 4);
        add("LengthZeroStops", b, 3, 1);
    }
    {
        RawBatch b = Probes(1);
        b.Record(kProbe, 2);
        b.Record(kProbe, 4);
        add("LengthTwoStops", b, 3, 1);
    }
    {
        RawBatch b = Probes(1);
        b.Record(kProbe, -4);
        b.Record(kProbe, 4);
        add("NegativeLengthStops", b, 3, 1);
    }
    {
        RawBatch b = Probes(1);
        b.Record(kProbe, 8, 4);  // claims 8 bytes, 4 are left
        add("RecordPastTheEndIsNotRun", b, 2, 1);
    }
    {
        RawBatch b = Probes(1);
        b.Record(stream::kCodeGinit, stream::kGinitLength, 10);  // runs past the end
        add("BindingPastTheEndIsNotRun", b, 2, 1);
    }
    {
        RawBatch b = Probes(2);
        add("CountBeyondTheRecordsStopsAtTheEnd", b, 9, 2);
    }
    {
        RawBatch b = Probes(1);
        b.Junk(3);  // not even a header
        add("HeaderPastTheEndStops", b, 2, 1);
    }
    {
        RawBatch b = Probes(1);
        b.Junk(1);
        add("OneByteLeftStops", b, 2, 1);
    }
    {
        RawBatch b;
        b.Record(stream::kCodeGinit, 6);  // far shorter than the binding's 18 bytes
        b.Record(kProbe, 4);
        add("RecordShorterThanItsLayoutIsSkipped", b, 2, 1);
    }
    {
        RawBatch b;
        b.Record(70, 5);  // an odd length: the next record starts at an odd offset
        b.Record(kProbe, 4);
        b.Record(71, 7);
        b.Record(kProbe, 4);
        add("OddOffsets", b, 4, 2);
    }
    {
        RawBatch b = Probes(3);
        add("NegativeCountRunsNothing", b, -1, 0);
    }
    {
        RawBatch b = Probes(3);
        add("CountLimitsTheRecords", b, 2, 2);
    }
    {
        RawBatch b;
        for (const int16_t code : {int16_t{0}, int16_t{123}, int16_t{-5}, int16_t{200}}) {
            b.Record(code, 6);
        }
        b.Record(kProbe, 4);
        add("CodesOutsideTheTableAreSkipped", b, 5, 1);
    }
    {
        RawBatch b = Probes(1);
        b.Record(kProbe, 4, 4);
        b.bytes.back() = 0x7F;  // length 0x7F04: far past the end
        add("HugeLengthStops", b, 2, 1);
    }
    return cases;
}

class WalkTest : public ServerTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, ReadsNothingOutsideTheBatch) {
    const WalkCase& c = GetParam();
    const ServerToken token = OpenBound();
    Segment segment(c.batch.bytes);
    void* records = segment.Translated(c.batch.bytes.size());
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(api_.dispatch(token, c.count, records), kServerOk);
    EXPECT_EQ(LinesStartingWith(spy_.Log(), "LIB_InvalidAreaP(-2,0,0)").size(), c.probesRun)
        << spy_.Log();
    EXPECT_TRUE(LinesStartingWith(spy_.Log(), "LIB_RegisterWindow").empty());
    // Nothing was answered into the batch.
    EXPECT_TRUE(std::equal(c.batch.bytes.begin(), c.batch.bytes.end(), segment.Data()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A direct native caller has no translation: the walk is then bounded by the
// 16384-byte buffer, the count and the records' own lengths.
TEST_F(ServerTest, WithoutTranslationTheWalkStopsAtTheBufferSize) {
    const ServerToken token = OpenBound();
    const size_t records = stream::kBufferSize / 4;
    RawBatch b = Probes(static_cast<int>(records));
    auto block = std::make_unique<uint8_t[]>(b.bytes.size());
    std::copy(b.bytes.begin(), b.bytes.end(), block.get());
    EXPECT_EQ(api_.dispatch(token, static_cast<int32_t>(records) + 100, block.get()), kServerOk);
    EXPECT_EQ(LinesStartingWith(spy_.Log(), "LIB_InvalidAreaP(-2,0,0)").size(), records);
}

TEST_F(ServerTest, NullRecordsWithACountRunNothing) {
    const ServerToken token = OpenBound();
    EXPECT_EQ(api_.dispatch(token, 5, nullptr), kServerOk);
    EXPECT_EQ(spy_.Log(), "");
}

}  // namespace
}  // namespace kdx::test

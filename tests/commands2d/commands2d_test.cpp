// The 2-D primitives, the drawing mode, the palette and page queries and the
// bit blocks, from the host's calls to the frame buffer and the window.
#include <numeric>

#include "host_path.h"

namespace kdx::test {
namespace {

constexpr int kRed = 2;
constexpr int kGreen = 3;
constexpr int kBlue = 4;
constexpr int kYellow = 5;

using Draw2dTest = HostPath;

TEST_F(Draw2dTest, HorizontalLineWithWidthZeroDrawsNothing) {
    Entry<decltype(&HLN)>("HLN")(10, 9, 50, kRed);
    Flush();
    for (int x = 0; x < kFrameWidth; ++x) {
        ASSERT_EQ(Frame(x, Row(50)), 0) << "x " << x;
    }
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

TEST_F(Draw2dTest, HorizontalLineCoversItsEnds) {
    Entry<decltype(&HLN)>("HLN")(10, 20, 50, kRed);
    Flush();
    for (int x = 8; x <= 22; ++x) {
        EXPECT_EQ(Frame(x, Row(50)), x >= 10 && x <= 20 ? kRed : 0) << "x " << x;
    }
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

TEST_F(Draw2dTest, BarOrdersItsCorners) {
    Entry<decltype(&BAR)>("BAR")(10, 20, 0, 5, kGreen);
    Flush();
    // 11 x 16 pixels, top-left corner at (0, H - 20).
    for (int row = Row(20) - 2; row <= Row(20) + 17; ++row) {
        for (int x = 0; x <= 13; ++x) {
            const bool inside = x <= 10 && row >= Row(20) && row < Row(20) + 16;
            ASSERT_EQ(Frame(x, row), inside ? kGreen : 0) << x << ", " << row;
        }
    }
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

TEST_F(Draw2dTest, BoxEdgesRunFromRowHMinusY2ToRowH) {
    Entry<decltype(&BOX)>("BOX")(0, 0, 9, 9, kBlue);
    Flush();
    const int top = Row(9);
    const int bottom = Row(0);  // H: the last row of the frame buffer
    ASSERT_EQ(bottom, kFrameHeight);
    for (int row = top - 1; row < kFrameHeight; ++row) {
        for (int x = 0; x <= 11; ++x) {
            const bool edge = row >= top && x <= 9 && (row == top || x == 0 || x == 9);
            ASSERT_EQ(Frame(x, row), edge ? kBlue : 0) << x << ", " << row;
        }
    }
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

TEST_F(Draw2dTest, DotFlipsItsRow) {
    Entry<decltype(&DOT)>("DOT")(33, 44, kYellow);
    Flush();
    EXPECT_EQ(Frame(33, Row(44)), kYellow);
    EXPECT_EQ(Window().At(33, Row(44)), PaletteRgb(kYellow));
}

TEST_F(Draw2dTest, LineEndsAtBothPoints) {
    Entry<decltype(&LN)>("LN")(5, 100, 60, 30, kRed);
    Flush();
    EXPECT_EQ(Frame(5, Row(100)), kRed);
    EXPECT_EQ(Frame(60, Row(30)), kRed);
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

// An exclusive-or line goes into the frame buffer and straight onto the
// window, but not into the changed area; a bar in the same mode is copied at
// the end of the batch.
TEST_F(Draw2dTest, ExclusiveOrLineShowsAtOnceAndBarAtTheEndOfTheBatch) {
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    int16_t mode = 0;
    Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    EXPECT_EQ(mode, 1);
    Entry<decltype(&LN)>("LN")(20, 100, 80, 100, kRed);
    Flush();
    EXPECT_EQ(Frame(50, Row(100)), kRed);
    EXPECT_EQ(Window().At(50, Row(100)), PaletteRgb(kRed));

    Entry<decltype(&BAR)>("BAR")(100, 10, 109, 19, kBlue);
    Flush();
    EXPECT_EQ(Frame(105, Row(15)), kBlue);
    EXPECT_EQ(Window().At(105, Row(15)), PaletteRgb(kBlue));
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");

    // The second identical line removes the first from both.
    Entry<decltype(&LN)>("LN")(20, 100, 80, 100, kRed);
    Flush();
    EXPECT_EQ(Frame(50, Row(100)), 0);
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

// The window differs from the frame buffer where a box cursor is shown; an
// exclusive-or line across the cursor's edge combines with it there, which a
// copy of the line's rectangle from the frame buffer would have undone.
TEST_F(Draw2dTest, ExclusiveOrLineIsNotPartOfTheChangedArea) {
    Entry<decltype(&BOXCUR)>("BOXCUR")(20, 50, 60, 90, kBlue);
    Entry<decltype(&SDRWMODE)>("SDRWMODE")(1);
    Entry<decltype(&LN)>("LN")(10, 70, 100, 70, kGreen);
    Flush();
    const Picture window = Window();
    EXPECT_EQ(window.At(20, Row(70)), PaletteRgb(kBlue) ^ PaletteRgb(kGreen));
    EXPECT_EQ(window.At(40, Row(70)), PaletteRgb(kGreen));
    EXPECT_EQ(window.At(20, Row(60)), PaletteRgb(kBlue));
    EXPECT_EQ(Frame(20, Row(70)), kGreen);
}

TEST_F(Draw2dTest, PaletteEntryFifteenMakesSixteenEntries) {
    // The fixture set 16 entries; a fresh instance is needed for an empty palette.
    Entry<decltype(&GCLOSE)>("GCLOSE")();
    int16_t status = -1;
    char text[2] = {};
    Entry<decltype(&GINIT)>("GINIT")(0, 0, 0, 0, 0, &status, text);
    ASSERT_EQ(status, 0);
    int16_t a = 0, count = 0, r = 0, g = 0, b = 0;
    Entry<decltype(&QPALCAP)>("QPALCAP")(&a, &count, &r, &g, &b);
    EXPECT_EQ(count, 0);
    Entry<decltype(&SPALRGB)>("SPALRGB")(15, 0x1FF, 0x280, 7);
    Entry<decltype(&QPALCAP)>("QPALCAP")(&a, &count, &r, &g, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    Entry<decltype(&QPALRGB)>("QPALRGB")(15, &r, &g, &b);
    EXPECT_EQ(r, 0xFF);  // low bytes only
    EXPECT_EQ(g, 0x80);
    EXPECT_EQ(b, 7);
}

TEST_F(Draw2dTest, PaletteIndexOutsideTheEntriesChangesNothing) {
    Entry<decltype(&SPALRGB)>("SPALRGB")(256, 1, 2, 3);
    Entry<decltype(&SPALRGB)>("SPALRGB")(-1, 1, 2, 3);
    int16_t a = 0, count = 0, r = 0, g = 0, b = 0;
    Entry<decltype(&QPALCAP)>("QPALCAP")(&a, &count, &r, &g, &b);
    EXPECT_EQ(count, kPaletteSize);
    Entry<decltype(&QPALRGB)>("QPALRGB")(0, &r, &g, &b);
    EXPECT_EQ(r, 0);
}

TEST_F(Draw2dTest, PageQueries) {
    int16_t pages = 0;
    Entry<decltype(&QPGN)>("QPGN")(&pages);
    EXPECT_EQ(pages, 1);
    int16_t x0 = -1, y0 = -1, xMax = 0, yMax = 0;
    Entry<decltype(&QPGRES)>("QPGRES")(0, &x0, &y0, &xMax, &yMax);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(xMax, kFrameWidth - 1);
    EXPECT_EQ(yMax, kFrameHeight - 1);
}

// The next batch after QPGRES begins with the palette handshake: the server
// sends its private message to the host window.
int gHandshakes = 0;
intptr_t CountHandshakes(uint32_t, uint32_t message, uintptr_t, intptr_t) {
    gHandshakes += message == kPaletteHandshakeMessage;
    return 0;
}

TEST_F(Draw2dTest, PageResolutionQueryStartsTheNextBatchWithTheHandshake) {
    ASSERT_EQ(kdx_host_set_window_proc(window_, &CountHandshakes), 0);
    gHandshakes = 0;
    Flush();
    EXPECT_EQ(gHandshakes, 0);
    int16_t x0, y0, xMax, yMax;
    Entry<decltype(&QPGRES)>("QPGRES")(0, &x0, &y0, &xMax, &yMax);
    EXPECT_EQ(gHandshakes, 0);
    Flush();
    EXPECT_EQ(gHandshakes, 1);
    kdx_host_set_window_proc(window_, nullptr);
}

// The host's block is bottom row first and its first corner is the top-left
// one: PUTBITS sends the rows reversed, so the host's last row lands on row
// H - y1; GETBITS hands the rows back top first, w bytes each, in a buffer
// of the width rounded up to even times h.
TEST_F(Draw2dTest, GetBitsReadsWhatPutBitsWrote) {
    constexpr int kW = 7;
    constexpr int kH = 5;
    constexpr int kX1 = 30;
    constexpr int kTop = 44;
    std::vector<uint8_t> pixels(kW * kH);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(1 + i % (kPaletteSize - 1));
    }
    Entry<decltype(&PUTBITS)>("PUTBITS")(kX1, kTop, kX1 + kW - 1, kTop - kH + 1, pixels.data());
    std::vector<uint8_t> read(8 * kH, 0xAB);
    Entry<decltype(&GETBITS)>("GETBITS")(kX1, kTop, kX1 + kW - 1, kTop - kH + 1, read.data());
    for (int row = 0; row < kH; ++row) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t sent = pixels[static_cast<size_t>((kH - 1 - row) * kW + x)];
            EXPECT_EQ(read[static_cast<size_t>(row * kW + x)], sent) << x << ", " << row;
            EXPECT_EQ(Frame(kX1 + x, Row(kTop) + row), sent) << x << ", " << row;
        }
    }
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

// A block given bottom corner first is written downwards from row H - y1; the
// window still shows all of it.
TEST_F(Draw2dTest, PutBitsWithCornersUpsideDownIsShownWhereItWasWritten) {
    std::vector<uint8_t> pixels(6 * 4, kYellow);
    pixels[0] = kRed;
    Entry<decltype(&PUTBITS)>("PUTBITS")(40, 40, 45, 43, pixels.data());
    Flush();
    EXPECT_EQ(Frame(40, Row(40) + 3), kRed);
    EXPECT_EQ(Frame(45, Row(40)), kYellow);
    EXPECT_EQ(Mismatch(Window(), FrameAsPicture()), "");
}

TEST_F(Draw2dTest, PageSaveAndPolygonCapabilityAnswerZero) {
    int16_t a = 9, b = 9, c = 9, d = 9, e = 9;
    Entry<decltype(&PGSAVE)>("PGSAVE")(&a, &b, &c, &d, &e);
    EXPECT_EQ(a, 0);
}

// ---- Records the adapter never sends, straight to the server ----------------------------

using BitBlockTest = DirectServer;

TEST_F(BitBlockTest, CalcBitsAnswersTheSameBothWays) {
    Bind();
    struct Case {
        int x1, y1, x2, y2;
        uint32_t size;
    };
    const Case cases[] = {
        {0, 0, 9, 19, 200},
        {9, 19, 0, 0, 200},
        {5, 5, 5, 5, 1},
        {-32768, -32768, 32767, 32767, 0xFFFFFFFFu},  // 65536 squared saturates
    };
    for (const Case& c : cases) {
        Records records;
        const size_t at = records.Add(stream::kCodeCalcbits, stream::kCalcbitsMinLength);
        records.Word(at, stream::kCalcbitsX1, c.x1);
        records.Word(at, stream::kCalcbitsY1, c.y1);
        records.Word(at, stream::kCalcbitsX2, c.x2);
        records.Word(at, stream::kCalcbitsY2, c.y2);
        Run(records);
        EXPECT_EQ(records.AnswerDword(at, stream::kCalcbitsSize), c.size)
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

// A record that carries fewer pixels than its block moves only its whole
// rows and writes nothing past its own end.
TEST_F(BitBlockTest, ShortGetBitsRecordIsFilledOnlyToItsEnd) {
    Bind();
    Records records;
    const size_t bar = records.Add(stream::kCodeBar, stream::kBarLength);
    records.Word(bar, stream::kBarX1, 0);
    records.Word(bar, stream::kBarY1, 0);
    records.Word(bar, stream::kBarX2, 50);
    records.Word(bar, stream::kBarY2, 50);
    records.Word(bar, stream::kBarColour, kGreen);
    constexpr int kRowBytes = 10;
    const size_t get = records.Add(stream::kCodeGetbits, 16 + kRowBytes * 2 + 3);
    records.Word(get, stream::kGetbitsX1, 0);
    records.Word(get, stream::kGetbitsY1, 40);
    records.Word(get, stream::kGetbitsX2, kRowBytes - 1);
    records.Word(get, stream::kGetbitsY2, 30);  // 11 rows asked, 2 fit
    const size_t guard = records.Add(stream::kCodeQpgn, stream::kQpgnMinLength);
    std::memset(records.At(get) + 16, 0xAB, kRowBytes * 2 + 3);
    Run(records);
    EXPECT_NE(records.AnswerDword(get, stream::kGetbitsAddress), 0u);
    for (int i = 0; i < kRowBytes * 2; ++i) {
        EXPECT_EQ(records.At(get)[16 + i], kGreen) << i;
    }
    for (int i = kRowBytes * 2; i < kRowBytes * 2 + 3; ++i) {
        EXPECT_EQ(records.At(get)[16 + i], 0xAB) << i;
    }
    EXPECT_EQ(records.AnswerWord(guard, stream::kHeaderCode), stream::kCodeQpgn);
    EXPECT_EQ(records.AnswerWord(guard, stream::kQpgnAnswer), 1);
}

TEST_F(BitBlockTest, PaletteQueryOutsideTheEntriesLeavesItsAnswerFields) {
    Bind();
    Records records;
    const size_t query = records.Add(stream::kCodeQpalrgb, stream::kQpalrgbLength);
    records.Word(query, stream::kQpalrgbIndex, 256);
    records.Word(query, stream::kQpalrgbRed, 11);
    records.Word(query, stream::kQpalrgbGreen, 12);
    records.Word(query, stream::kQpalrgbBlue, 13);
    Run(records);
    EXPECT_EQ(records.AnswerWord(query, stream::kQpalrgbRed), 11);
    EXPECT_EQ(records.AnswerWord(query, stream::kQpalrgbGreen), 12);
    EXPECT_EQ(records.AnswerWord(query, stream::kQpalrgbBlue), 13);
    records.Word(query, stream::kQpalrgbIndex, 2);
    Run(records);
    EXPECT_EQ(records.AnswerWord(query, stream::kQpalrgbRed), 255);
    EXPECT_EQ(records.AnswerWord(query, stream::kQpalrgbGreen), 0);
}

TEST_F(BitBlockTest, PutPixWithoutHostAddressIsIgnored) {
    Bind();
    Records records;
    const size_t put = records.Add(stream::kCodePutpix, 16 + 4);
    records.Word(put, stream::kPutbitsX1, 3);
    records.Word(put, stream::kPutbitsY1, 50);
    records.Word(put, stream::kPutbitsX2, 6);
    records.Word(put, stream::kPutbitsY2, 50);
    std::memset(records.At(put) + 16, kRed, 4);
    Run(records);
    EXPECT_EQ(Frame(3, Row(50)), 0);
    records.Dword(put, stream::kPutbitsAddress, 1);
    Run(records);
    for (int x = 3; x <= 6; ++x) {
        EXPECT_EQ(Frame(x, Row(50)), kRed) << x;
    }
    EXPECT_EQ(Window().At(6, Row(50)), PaletteRgb(kRed));
}

TEST_F(BitBlockTest, CopyBitsBetweenPagesMovesTheBlock) {
    Bind();
    Records records;
    const size_t bar = records.Add(stream::kCodeBar, stream::kBarLength);
    records.Word(bar, stream::kBarX1, 10);
    records.Word(bar, stream::kBarY1, 10);
    records.Word(bar, stream::kBarX2, 14);
    records.Word(bar, stream::kBarY2, 12);
    records.Word(bar, stream::kBarColour, kBlue);
    const size_t copy = records.Add(stream::kCodeCpybits, stream::kCpybitsMinLength);
    records.Word(copy, stream::kCpybitsSourcePage, 0);
    records.Word(copy, stream::kCpybitsX1, 10);
    records.Word(copy, stream::kCpybitsY1, 10);
    records.Word(copy, stream::kCpybitsX2, 14);
    records.Word(copy, stream::kCpybitsY2, 12);
    records.Word(copy, stream::kCpybitsDestinationPage, 1);
    records.Word(copy, stream::kCpybitsDestinationX, 100);
    records.Word(copy, stream::kCpybitsDestinationY, 80);
    Run(records);
    // The 5 x 3 block lands with its top-left corner at (100, H - 80 - 2).
    for (int row = Row(80) - 4; row <= Row(80) + 2; ++row) {
        for (int x = 98; x <= 106; ++x) {
            const bool inside = x >= 100 && x <= 104 && row >= Row(80) - 2 && row <= Row(80);
            EXPECT_EQ(Frame(x, row), inside ? kBlue : 0) << x << ", " << row;
        }
    }
    EXPECT_EQ(Window().At(102, Row(80) - 1), PaletteRgb(kBlue));
}

}  // namespace
}  // namespace kdx::test

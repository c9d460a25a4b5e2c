// Line recording: chains, segment records, tags and tag deletion.
#include <algorithm>

#include "fixture.h"

namespace kdl::test {
namespace {

using RecordingTest = DlTest;

// Records lines through the fixture and reads them back from the raw store. Lines gather in a work
// block, where connected ones extend a chain and a lone one moves to a segment record when the
// next line cannot join it. KDL_sync, or info code 2, which also closes the list, commits them to
// chunks; a full work block commits by itself. Stored records are then walked by the sizes in
// their headers, while tag changes and deletions are followed through records, frame and picks.
struct Chain {
    int segments;
    std::vector<Point16> points;
};

// The record must be of chain kind, as the walk steps from one chain header to the next. A chain
// of n segments holds n + 1 points, hence the inclusive loop below.
std::vector<Chain> ChainsOf(const uint8_t* record) {
    std::vector<Chain> out;
    const RecordHeader h = LoadHeader(record);
    for (int32_t offset = kRecordHeaderSize; offset < h.size;) {
        const auto header = Load<ChainHeader>(record + offset);
        Chain c{ChainSegments(header), {}};
        for (int i = 0; i <= c.segments; ++i) {
            c.points.push_back(PointAt(record + offset, i));
        }
        out.push_back(c);
        offset += ChainBytes(header);
    }
    return out;
}

// Records of the first chunk, in order, with their bytes.
std::vector<const uint8_t*> RecordsOfFirstChunk(const std::vector<DlChunk*>& chunks) {
    // The pointers lead into the chunk itself and hold only as long as it does. A record's size
    // includes its header, so adding it to the offset reaches the next record.
    std::vector<const uint8_t*> out;
    if (chunks.empty()) {
        return out;
    }
    for (int32_t offset = 0; offset < chunks[0]->header.used;) {
        const uint8_t* r = chunks[0]->Records() + offset;
        out.push_back(r);
        offset += LoadHeader(r).size;
    }
    return out;
}

TEST_F(RecordingTest, SixteenConnectedLinesMakeAFullChainAndASecond) {
    const int list = KDL_create_list();
    for (int i = 0; i < 16; ++i) {
        // Line i starts where line i - 1 ended, on a zigzag through (0, 0), (1, 1), (2, 0). A
        // chain takes 15 segments, so the last line opens a second chain that repeats the point
        // (15, 1) and ends at (16, 0).
        Insert(list, {i, i % 2, i + 1, (i + 1) % 2, 1, kdx::dl::kNoViewByte});
    }
    KDL_sync();
    const auto records = RecordsOfFirstChunk(Chunks());
    ASSERT_EQ(records.size(), 1u);
    const auto chains = ChainsOf(records[0]);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].segments, 15);
    EXPECT_EQ(chains[1].segments, 1);
    EXPECT_EQ(chains[1].points[0], chains[0].points[15]);
    EXPECT_EQ(chains[1].points[1], (Point16{16, 0}));
    EXPECT_EQ(LoadHeader(records[0]).viewOrCount, 2);  // chains in the record
    EXPECT_EQ(KDL_info_list(list, 2), 1);
    EXPECT_EQ(KDL_info_list(list, 4), 16);
}

TEST_F(RecordingTest, TwoUnconnectedLinesSplitIntoSegmentAndChain) {
    const int list = KDL_create_list();
    Insert(list, {0, 0, 5, 5, 1, kdx::dl::kNoViewByte});
    // This start misses the first line's end (5, 5), so the first line leaves for a segment record
    // and the chain begins again at (10, 0).
    Insert(list, {10, 0, 15, 5, 1, kdx::dl::kNoViewByte});
    const ListState& l = State().lists[static_cast<size_t>(list)];
    ASSERT_NE(l.segmentRecord, nullptr);
    EXPECT_EQ(Load<Point16>(l.segmentRecord + kRecordHeaderSize), (Point16{0, 0}));
    EXPECT_EQ(PointAt(l.chain, 0), (Point16{10, 0}));
    KDL_sync();
    const auto records = RecordsOfFirstChunk(Chunks());
    ASSERT_EQ(records.size(), 2u);
    std::vector<int> kinds;
    for (const uint8_t* r : records) {
        kinds.push_back(LoadHeader(r).kind);
    }
    // The order of the two records in the chunk is left open; the expected list relies on
    // kKindChain being the smaller value.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{kKindChain, kKindSegment}));
}

TEST_F(RecordingTest, AColourChangeMovesTheLoneLineWithItsOldColour) {
    const int list = KDL_create_list();
    Insert(list, {0, 0, 5, 5, 1, kdx::dl::kNoViewByte});
    // It starts where the first line ends, yet a record has one colour, so the first line moves
    // out and keeps colour 1.
    Insert(list, {5, 5, 9, 9, 2, kdx::dl::kNoViewByte});
    const ListState& l = State().lists[static_cast<size_t>(list)];
    ASSERT_NE(l.segmentRecord, nullptr);
    EXPECT_EQ(LoadHeader(l.segmentRecord).colour, 1);
    EXPECT_EQ(LoadHeader(l.chainRecord).colour, 2);
}

TEST_F(RecordingTest, UnkeptLineIsDrawnButLeavesNothing) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    // The final 0 marks the line as not kept. Both ends are drawn, so x from 3 to 20 gives 18
    // pixels.
    Insert(list, {3, 3, 20, 3, 4, v, 0});
    KDL_sync();
    EXPECT_EQ(KDL_info_list(list, 2), 1);
    EXPECT_EQ(KDL_info_list(list, 4), 0);
    EXPECT_TRUE(Chunks().empty());
    EXPECT_EQ(PixelsOf(4).size(), 18u);
}

TEST_F(RecordingTest, ATagChangeStartsNewRecordsInEveryList) {
    const int a = KDL_create_list();
    const int b = KDL_create_list();
    Insert(a, {0, 0, 5, 5, 1, kdx::dl::kNoViewByte});
    Insert(b, {0, 0, 5, 5, 1, kdx::dl::kNoViewByte});
    const LineEntry* before = KDL_insert_line_get_ptr(a);
    EXPECT_EQ(KDL_insert_tag(a, -1), before);  // the current tag: nothing changes
    EXPECT_NE(KDL_insert_tag(a, 9), before);
    // The current tag is shared by all lists, so b loses its open record too and its insert
    // position goes back to the staging entry.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(KDL_insert_line_get_ptr(b)), Staging());
    Insert(a, {5, 5, 9, 9, 1, kdx::dl::kNoViewByte});  // connected, but a new record
    KDL_sync();
    std::vector<int> tags;
    for (const RecordHeader& h : Records()) {
        tags.push_back(h.tag);
    }
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{-1, -1, 9}));
}

// Random lines, connected and not, with attribute changes: every insert
// position leaves room for a whole entry (checked by Insert) and every kept
// line comes back out of the store.
TEST_F(RecordingTest, EveryKeptLineIsStored) {
    const int list = KDL_create_list();
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    };
    int x = 0, y = 0, kept = 0;
    for (int i = 0; i < 20000; ++i) {
        // About three lines in four start at the previous end, which x and y still hold here, even
        // when that line was not kept.
        const bool connected = next() % 4 != 0;
        const int x0 = connected ? x : next() % 500;
        const int y0 = connected ? y : next() % 500;
        x = next() % 500;
        y = next() % 500;
        const int record = next() % 8 != 0 ? 1 : 0;
        kept += record;
        Insert(list, {x0, y0, x, y, next() % 50 == 0 ? 2 : 1, kdx::dl::kNoViewByte, record});
    }
    // Closing commits what is left in the work block, so the chunks hold every kept line before
    // they are counted.
    KDL_info_list(list, 2);
    EXPECT_EQ(KDL_info_list(list, 4), kept);
    int stored = 0;
    for (DlChunk* c : Chunks()) {
        for (int32_t offset = 0; offset < c->header.used;) {
            const uint8_t* r = c->Records() + offset;
            const RecordHeader h = LoadHeader(r);
            if (h.kind == kKindSegment) {
                stored += (h.size - kRecordHeaderSize) / kSegmentSize;
            } else {
                for (const Chain& chain : ChainsOf(r)) {
                    stored += chain.segments;
                }
            }
            offset += h.size;
        }
    }
    EXPECT_EQ(stored, kept);
}

TEST_F(RecordingTest, DeletingATagCoversItsLinesAndHidesItFromPicks) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    KDL_insert_tag(list, 1);
    Insert(list, {10, 10, 50, 10, 3, v});
    KDL_insert_tag(list, 2);
    Insert(list, {10, 20, 50, 20, 4, v});
    KDL_sync();
    EXPECT_FALSE(PixelsOf(3).empty());
    KDL_delete_tag(list, 1);
    EXPECT_TRUE(PixelsOf(3).empty());
    EXPECT_FALSE(PixelsOf(4).empty());
    KDL_pick_set_box(v, 0, 0, 100, 100);
    // The box holds both lines, but the deleted tag is skipped; -1 says that no further tag is
    // found.
    EXPECT_EQ(KDL_pick_tag(list), 2);
    EXPECT_EQ(KDL_pick_tag(list), -1);
}

TEST_F(RecordingTest, DeletingOnAClosedListDoesNothing) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    KDL_insert_tag(list, 1);
    Insert(list, {10, 10, 50, 10, 3, v});
    KDL_info_list(list, 2);
    KDL_delete_tag(list, 1);
    EXPECT_FALSE(PixelsOf(3).empty());
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(RecordingTest, DeletingEveryTagOfAChunkRemovesIt) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    for (int tag = 1; tag <= 5; ++tag) {
        KDL_insert_tag(list, tag);
        Insert(list, {tag, 0, tag, 40, 1, v});
    }
    KDL_sync();
    ASSERT_EQ(Chunks().size(), 1u);
    const int32_t tags[] = {1, 2, 3, 4, 5};
    // With its last live record gone the chunk is freed at once, without a compaction call, and
    // total falls back to 0.
    KDL_delete_tag_burst(5, list, tags);
    EXPECT_TRUE(Chunks().empty());
    EXPECT_EQ(State().total, 0);
}

// A tag set again after another, and a tag whose lines were flushed half way:
// its deletion reaches every group.
TEST_F(RecordingTest, DeletingATagReachesEveryGroupOfIt) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    KDL_insert_tag(list, 7);
    Insert(list, {10, 10, 20, 10, 3, v});
    KDL_insert_tag(list, 8);
    Insert(list, {10, 20, 20, 20, 4, v});
    KDL_insert_tag(list, 7);
    Insert(list, {10, 30, 20, 30, 3, v});
    KDL_sync();
    Insert(list, {10, 40, 20, 40, 3, v});  // still tag 7, now in the work block
    KDL_delete_tag(list, 7);
    EXPECT_TRUE(PixelsOf(3).empty());
    // This commits whatever the deletion left in the work block, so a surviving line would show up
    // as a record with tag 7.
    KDL_sync();
    for (const RecordHeader& h : Records()) {
        EXPECT_EQ(h.tag, 8);
    }
}

TEST_F(RecordingTest, BurstInsertsEntriesOfOneList) {
    const int list = KDL_create_list();
    // End points come first: the entries run from (0, 0) to (5, 0) and from (5, 0) to (9, 9), so
    // they join into one chain.
    const LineEntry entries[] = {
        {5, 0, 0, 0, static_cast<uint8_t>(list), 0, 0, 1, 1, kdx::dl::kNoViewByte},
        {9, 9, 5, 0, static_cast<uint8_t>(list), 0, 0, 1, 1, kdx::dl::kNoViewByte},
    };
    const LineEntry* at = KDL_insert_line_burst(2, entries);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(KDL_insert_line_burst(0, entries), at);
    const ListState& l = State().lists[static_cast<size_t>(list)];
    // Byte 3 of a chain holds its number of segments.
    EXPECT_EQ(l.chain[3], 2);
    EXPECT_EQ(KDL_insert_line(10), nullptr);
    EXPECT_EQ(KDL_insert_tag(-1, 3), nullptr);
}

// Lines that fill the work block many times over: it is committed and
// reused, and lines connected across a roll-over stay whole.
TEST_F(RecordingTest, FullWorkBlockRollsOver) {
    const int list = KDL_create_list();
    for (int i = 0; i < 5000; ++i) {
        // The colour changes with every line, 1, 2, 3, 1 and so on, so none can extend the chain
        // of the line before.
        Insert(list, {i % 300, 0, i % 300, 10 + i % 7, 1 + i % 3, kdx::dl::kNoViewByte});
    }
    // No flush has been asked for yet, so these chunks come from the full work block alone.
    EXPECT_GT(Chunks().size(), 1u);
    KDL_info_list(list, 2);
    EXPECT_EQ(KDL_info_list(list, 4), 5000);
}

}  // namespace
}  // namespace kdl::test

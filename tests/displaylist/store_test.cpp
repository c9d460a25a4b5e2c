// The store: lists and their states, flush requests, deletion of lists,
// compaction and the out-of-memory paths.
#include <cstdlib>
#include <string>

#include "fixture.h"
#include "kdx/host.h"

namespace kdl::test {
namespace {

using StoreTest = DlTest;

// Checks what the store answers and keeps as lists are opened, closed, deleted, compacted and
// reset, and what is left when memory runs out. Lines go in through the fixture, KDL_sync or info
// code 2 commits them, and the tests then read the records, the byte total and the frame. The
// memory tests close the store first and reopen it under a limit taken from the environment, then
// look for the message that Messages fetches from the host log.
std::string Messages() {
    char text[4096] = {};
    // One byte is held back from the zeroed buffer, so the text stays terminated even if the log
    // fills it.
    kdx_host_message_log(text, sizeof text - 1);
    return text;
}

TEST_F(StoreTest, ElevenListsGiveZeroToNineThenMinusOne) {
    for (int i = 0; i < kListCount; ++i) {
        EXPECT_EQ(KDL_create_list(), i);
    }
    EXPECT_EQ(KDL_create_list(), -1);
}

TEST_F(StoreTest, InfoCodesFollowTheListState) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    Insert(list, {1, 1, 5, 5, 1, v});
    Insert(list, {9, 9, 20, 5, 1, v});
    Insert(list, {30, 30, 31, 31, 1, v, 0});  // not kept
    struct Case {
        int code;
        int expected;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{4, 0}}) {
        EXPECT_EQ(KDL_info_list(list, c.code), c.expected) << "open, code " << c.code;
    }
    EXPECT_EQ(KDL_info_list(list, 2), 1);
    // Closing with code 2 swaps the answers to codes 0 and 1 and makes the line count available:
    // 2, as the third line was not kept. A code such as 9 gives 0.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{4, 2}, Case{9, 0}}) {
        EXPECT_EQ(KDL_info_list(list, c.code), c.expected) << "closed, code " << c.code;
    }
    KDL_delete_list(list);
    EXPECT_EQ(KDL_info_list(list, 4), -1);
    // Lists outside 0..9 answer 0 to every code but the changed flag.
    for (int bad : {-1, 10, 255}) {
        EXPECT_EQ(KDL_info_list(bad, 1), 0);
        EXPECT_EQ(KDL_info_list(bad, 4), 0);
    }
}

TEST_F(StoreTest, ChangedFlagIsReadOnce) {
    // This read clears whatever flag the setup left. No list has been created, so the flag does
    // not depend on one.
    KDL_info_list(0, 3);
    KDL_sync();
    EXPECT_EQ(KDL_info_list(0, 3), 1);
    EXPECT_EQ(KDL_info_list(0, 3), 0);
}

TEST_F(StoreTest, VersionRecordTooShortIsLeftAlone) {
    kdx::VersionInfo info{0x1111, 7, 8};
    EXPECT_EQ(KDL_GetVersionInfo(&info), 1);
    EXPECT_EQ(info.version, 0x1111u);
    EXPECT_EQ(info.size, 8u);
    info.size = 12;
    EXPECT_EQ(KDL_GetVersionInfo(&info), 0);
    EXPECT_EQ(info.version, 0x30002u);
    EXPECT_EQ(info.reserved, 7);
}

TEST_F(StoreTest, FlushCommitsOnlyLiveRecords) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    Insert(list, {1, 1, 5, 5, 1, v});
    Insert(list, {40, 1, 45, 5, 2, v, 0});  // unkept: drawn, then gone
    KDL_sync();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].colour, 1);
    // total counts whole records with their headers, but not the chunk's own header.
    EXPECT_EQ(State().total, records[0].size);
    EXPECT_FALSE(PixelsOf(2).empty());
}

TEST_F(StoreTest, DeletingAListKeepsTheOthersInOrder) {
    const int v = OneToOneView();
    const int a = KDL_create_list();
    const int b = KDL_create_list();
    for (int i = 0; i < 6; ++i) {
        KDL_insert_tag(i % 2 == 0 ? a : b, i);
        // List a gets tags 0, 2, 4 in colours 1, 3, 5 and list b tags 1, 3, 5 in colours 2, 4, 6,
        // so below colour 2 stands for b and colour 1 for a.
        Insert(i % 2 == 0 ? a : b, {i * 10, 1, i * 10 + 5, 9, 1 + i, v});
    }
    KDL_sync();
    KDL_delete_list(a);
    std::vector<int> tags;
    for (const RecordHeader& h : Records()) {
        EXPECT_EQ(h.list, b);
        tags.push_back(h.tag);
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(KDL_info_list(b, 0), 1);
    // The second list's lines are still drawn by a redraw.
    Clear();
    ASSERT_GT(KDL_redraw_setup(-1, 0xFFFF, b, v), 0);
    while (KDL_redraw() == 0) {
    }
    EXPECT_FALSE(PixelsOf(2).empty());
    EXPECT_TRUE(PixelsOf(1).empty());
}

TEST_F(StoreTest, CompactingAllListsDropsDeletedRecordsAndKeepsStates) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    for (int tag = 0; tag < 4; ++tag) {
        KDL_insert_tag(list, tag);
        Insert(list, {tag * 10, 1, tag * 10 + 5, 9, 1, v});
    }
    KDL_sync();
    KDL_delete_tag(list, 1);
    // The other tags keep the chunk alive, so the deleted record still takes up bytes until the
    // compaction.
    const int64_t before = State().total;
    KDL_delete_list(kdx::dl::kCompactAllLists);
    EXPECT_LT(State().total, before);
    EXPECT_EQ(Records().size(), 3u);
    // Records() leaves deleted records out, so the chunks are walked by hand to see that none is
    // still stored.
    for (const DlChunk* c : Chunks()) {
        for (int32_t offset = 0; offset < c->header.used;) {
            const RecordHeader h = LoadHeader(const_cast<DlChunk*>(c)->Records() + offset);
            EXPECT_NE(h.list, kDeadList);
            offset += h.size;
        }
    }
    EXPECT_EQ(KDL_info_list(list, 0), 1);
}

// A limit on the store's memory makes the allocations fail where a test wants.
TEST_F(StoreTest, FailedOpenDropsLinesAndWritesNowhere) {
    // The fixture has already opened a store; the limit is meant for the next open.
    KDL_modul_close();
    ::setenv("KDX_DL_STORE_LIMIT", "1000", 1);
    kdx_host_clear_logs();
    uint8_t params[kdx::dl::kParamsSize] = {};
    EXPECT_EQ(KDL_modul_open(w_, params), 1);
    EXPECT_NE(Messages().find("KDX_DL: Out of memory!"), std::string::npos);
    const int v = OneToOneView();
    const int list = KDL_create_list();
    for (int i = 0; i < 100; ++i) {
        Insert(list, {i, 0, i, 50, 1, v});
        // With no work block the list stays at the staging entry, which the next line simply
        // overwrites.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(KDL_insert_line_get_ptr(list)), Staging());
    }
    KDL_sync();
    EXPECT_EQ(KDL_redraw_setup(-1, 0xFFFF, list, v), 0);
    EXPECT_EQ(KDL_pick_set_box(v, 0, 0, 200, 200), 0);
    EXPECT_EQ(KDL_pick_tag(list), -1);
}

TEST_F(StoreTest, RunningOutWhileCommittingEmptiesTheStoreWhichWorksAfterwards) {
    KDL_modul_close();
    // Room for the work block and a few chunks.
    ::setenv("KDX_DL_STORE_LIMIT", std::to_string(kWorkSpace + 3000).c_str(), 1);
    Open();
    const int v = OneToOneView();
    const int a = KDL_create_list();
    const int b = KDL_create_list();
    kdx_host_clear_logs();
    int32_t tag = 0;
    // Each pass commits a line under a new tag, so the store keeps growing; the bound of 1000 ends
    // the loop if no message comes. The tag is raised before the insert, so the first pass records
    // tag 0 at x = 1.
    while (Messages().empty() && tag < 1000) {
        KDL_insert_tag(a, tag++);
        Insert(a, {tag % 100, 0, tag % 100 + 3, 40, 1, v});
        KDL_sync();
    }
    EXPECT_NE(Messages().find("KDX_DL: Out of memory!"), std::string::npos);
    // Running out drops the records committed earlier too, but list a stays open and can record
    // again.
    EXPECT_EQ(State().total, 0);
    EXPECT_TRUE(Chunks().empty());
    EXPECT_EQ(KDL_info_list(a, 0), 1);
    KDL_info_list(b, 2);
    EXPECT_EQ(KDL_info_list(b, 4), 0);
    // Recording goes on in the emptied store.
    KDL_insert_tag(a, 5000);
    Insert(a, {1, 1, 9, 9, 3, v});
    KDL_sync();
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].tag, 5000);
}

TEST_F(StoreTest, ResetEmptiesListsViewsAndTag) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    KDL_insert_tag(list, 7);
    Insert(list, {1, 1, 9, 9, 1, v});
    EXPECT_EQ(KDL_modul_reset(), 0);
    EXPECT_EQ(State().currentTag, -1);
    EXPECT_EQ(KDL_info_list(list, 4), -1);
    EXPECT_EQ(KDL_view_get(v, nullptr), -1);
    EXPECT_TRUE(Chunks().empty());
    EXPECT_EQ(KDL_create_list(), 0);
}

TEST_F(StoreTest, ClosedModuleDropsLinesInsteadOfWritingFreedMemory) {
    const int v = OneToOneView();
    const int list = KDL_create_list();
    Insert(list, {1, 1, 9, 9, 1, v});
    KDL_modul_close();
    Insert(list, {2, 2, 9, 9, 1, v});
    // The closed store has no work block, so the line above went to the staging entry; the calls
    // below must also cope without a store.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(KDL_insert_line_get_ptr(list)), Staging());
    KDL_sync();
    KDL_delete_tag(list, -1);
    EXPECT_EQ(KDL_redraw_setup(-1, 0xFFFF, list, v), 0);
}

}  // namespace
}  // namespace kdl::test

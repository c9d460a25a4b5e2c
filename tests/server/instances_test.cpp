// Server instances: open, close, configuration and the version entry.
#include <cstring>

#include "server_fixture.h"

namespace kdx::test {
namespace {

using InstanceTest = ServerTest;

// The caller sets the size before the call and finds it unchanged at 12. The version holds the
// major number in its high half and the minor in its low half: 0x30002 is 3 and 2.
TEST_F(InstanceTest, VersionEntryReportsThreeTwo) {
    VersionInfo info{0, 0, kVersionInfoSize};
    EXPECT_EQ(api_.version(&info), 0);
    EXPECT_EQ(info.version, 0x30002u);
    EXPECT_EQ(info.reserved, -1);
    EXPECT_EQ(info.size, 12u);
}

TEST_F(InstanceTest, OpenTwiceWithTheSameKeyGivesTheSameInstance) {
    const ServerToken first = Open(7);
    ASSERT_NE(first, kNoServerInstance);
    const uint16_t other = kdx_host_create_window(100, 100, 0);
    ASSERT_NE(other, 0);
    // Opening shows the window it is given, so hiding this one first reveals whether the second
    // open touched it.
    win32::ShowWindow(other, win32::SW_HIDE);

    EXPECT_EQ(api_.open(7, other, 0), first);
    // The second window argument is not used: that window stays hidden.
    EXPECT_FALSE(win32::IsWindowVisible(other));
    kdx_host_destroy_window(other);
}

// The two calls differ only in the key, so the key alone decides which instance is returned.
TEST_F(InstanceTest, DifferentKeysGiveDifferentInstances) {
    const ServerToken a = Open(1);
    const ServerToken b = Open(2);
    EXPECT_NE(a, kNoServerInstance);
    EXPECT_NE(b, kNoServerInstance);
    EXPECT_NE(a, b);
}

TEST_F(InstanceTest, OpenShowsTheWindow) {
    // Hidden first, as otherwise the check could pass without open doing anything.
    win32::ShowWindow(window_.handle, win32::SW_HIDE);
    Open();
    EXPECT_TRUE(win32::IsWindowVisible(window_.handle));
}

// A client rectangle starts at 0,0, so its right and bottom are the width and height. These are
// the values before binding, which replaces the size with that of the frame buffer.
TEST_F(InstanceTest, FreshConfigurationIsTheDesktopWithDefaultFontAndDepth) {
    win32::RECT desktop{};
    win32::GetClientRect(win32::GetDesktopWindow(), &desktop);
    const ServerConfig config = ReadConfig(Open());
    EXPECT_EQ(config.width, desktop.right);
    EXPECT_EQ(config.height, desktop.bottom);
    EXPECT_EQ(config.fontNumber, 1);
    EXPECT_EQ(config.charWidth, 8);
    EXPECT_EQ(config.charHeight, 16);
    EXPECT_EQ(config.bitsPerPixel, 8);
}

TEST_F(InstanceTest, ConfigurationIsWrittenAndReadBack) {
    const ServerToken token = Open();
    // Apart from the depth these are not the fresh values, so a write that was ignored would show
    // up in the comparison.
    ServerConfig written{800, 600, 3, 10, 20, 8};
    EXPECT_EQ(api_.config(token, kConfigWrite, &written), kServerOk);
    const ServerConfig read = ReadConfig(token);
    // Compared as bytes, so a field added to ServerConfig is covered without being named here.
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
}

// One call to the configuration entry that must be refused, and the answer it must give.
struct ConfigCase {
    const char* name;
    bool useToken;  // the open instance's token, else `token`
    ServerToken token;
    int32_t operation;
    bool nullBlock;
    int32_t expected;
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigResultTest : public ServerTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigResultTest, Answers) {
    const ConfigCase& c = GetParam();
    const ServerToken open = Open();
    // All zero, unlike the open instance's configuration, so a write accepted by mistake is caught
    // by the comparison at the end.
    ServerConfig block{};
    const ServerConfig before = ReadConfig(open);
    const int32_t result =
        api_.config(c.useToken ? open : c.token, c.operation, c.nullBlock ? nullptr : &block);
    EXPECT_EQ(result, c.expected);
    const ServerConfig after = ReadConfig(open);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << "configuration changed";
}

// An unknown token answers 1 to a write but 4 to a read, and a null block answers 4 for both
// operations. Callers can see this difference, so the two answers cannot be merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigResultTest,
    ::testing::Values(ConfigCase{"UnknownOperation", true, 0, 7, false, 1},
                      ConfigCase{"OperationZero", true, 0, 0, false, 1},
                      ConfigCase{"NullBlockWrite", true, 0, kConfigWrite, true, 4},
                      ConfigCase{"NullBlockRead", true, 0, kConfigRead, true, 4},
                      ConfigCase{"NullInstance", false, 0, kConfigRead, false, 4},
                      ConfigCase{"UnknownTokenWrite", false, 0x7777, kConfigWrite, false, 1},
                      ConfigCase{"UnknownTokenRead", false, 0x7777, kConfigRead, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither the token nor key 6 matches. The instance under key 5 is the only one open and must not
// be taken in its place.
TEST_F(InstanceTest, CloseOfAnUnknownInstanceAndKeyAnswersThree) {
    Open(5);
    EXPECT_EQ(api_.close(6, kNoServerInstance), kServerNoInstance);
    EXPECT_EQ(api_.close(6, 0x12345), kServerNoInstance);
}

// Without a token the instance is found by its key. The second close passes both the old token and
// the old key, so it shows that neither of them leads anywhere any more.
TEST_F(InstanceTest, CloseFallsBackToTheKey) {
    const ServerToken token = Open(5);
    EXPECT_EQ(api_.close(5, kNoServerInstance), kServerOk);
    EXPECT_EQ(api_.close(5, token), kServerNoInstance);  // gone
}

TEST_F(InstanceTest, CloseHidesTheWindowAndForgetsTheInstance) {
    const ServerToken token = Open();
    EXPECT_EQ(api_.close(kThunkOwnerKey, token), kServerOk);
    EXPECT_FALSE(win32::IsWindowVisible(window_.handle));
    ServerConfig block{};
    // A closed token is treated like one that never existed: reading answers 4, and dispatch
    // refuses the batch.
    EXPECT_EQ(api_.config(token, kConfigRead, &block), 4);
    Batch batch;
    batch.Add(stream::kCodeCpymem2scr, stream::kCpymem2scrLength);
    EXPECT_EQ(Run(token, batch), kDispatchBadInstance);
}

// The key is the same both times, yet the token must differ, so that a caller still holding the
// old one cannot reach the new instance.
TEST_F(InstanceTest, ReopenAfterCloseGivesANewToken) {
    const ServerToken first = Open();
    api_.close(kThunkOwnerKey, first);
    const ServerToken second = Open();
    EXPECT_NE(second, kNoServerInstance);
    EXPECT_NE(second, first);
}

// OpenBound clears the log, so the single line counted here comes from close, which releases the
// window without a release record.
TEST_F(InstanceTest, CloseOfABoundInstanceReleasesItsWindow) {
    const ServerToken token = OpenBound();
    EXPECT_EQ(api_.close(kThunkOwnerKey, token), kServerOk);
    EXPECT_EQ(LinesStartingWith(spy_.Log(), "LIB_UnregisterWindow").size(), 1u);
}

// The counterpart of the test above: nothing was registered, so there is nothing to unregister.
TEST_F(InstanceTest, CloseOfAnUnboundInstanceLeavesTheLibraryAlone) {
    const ServerToken token = Open();
    EXPECT_EQ(api_.close(kThunkOwnerKey, token), kServerOk);
    EXPECT_TRUE(LinesStartingWith(spy_.Log(), "LIB_UnregisterWindow").empty());
}

}  // namespace
}  // namespace kdx::test

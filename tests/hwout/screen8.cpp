// The 8-bit palette screen of the KDX_HW palette-device tests.
#include "hw_screen_env.h"

namespace hwtest {

ScreenMode TestScreen() {
    return ScreenMode{640, 480, 8};
}

namespace {
const auto* const kScreen = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);
}  // namespace

}  // namespace hwtest

// The true-colour screen of the main KDX_HW tests.
#include "hw_screen_env.h"

namespace hwtest {

ScreenMode TestScreen() {
    return ScreenMode{800, 600, 32};
}

namespace {
const auto* const kScreen = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);
}  // namespace

}  // namespace hwtest

// Sets the screen of a test program before any window exists.
#pragma once

#include "hw_fixture.h"

namespace hwtest {

class ScreenEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const ScreenMode mode = TestScreen();
        ASSERT_EQ(kdx_host_set_screen(mode.width, mode.height, mode.bitsPerPixel), 0);
    }
};

}  // namespace hwtest

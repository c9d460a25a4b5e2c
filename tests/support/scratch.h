// A scratch file of the running test's own. CTest runs test processes side by
// side, so a fixed name in the shared temporary folder would let one test read
// the file another is writing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kdx::test {

inline std::string ScratchPath(std::string_view name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : std::string("no_test");
    for (char& c : stem) {
        if (c == '/') {
            c = '_';  // parameterised names carry slashes
        }
    }
    stem += "." + std::to_string(::getpid()) + "." + std::string(name);
    return (std::filesystem::path(::testing::TempDir()) / stem).string();
}

}  // namespace kdx::test

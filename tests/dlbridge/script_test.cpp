// The display-list host script: a sheet recorded in two lists with pick
// identifiers, replayed zoomed and panned, picked by a box, with a tag
// deleted and a list cleared, run through the kdx tool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "run_command.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

using Result = kdx::test::CommandResult;

Result RunTool(const std::string& script) {
    return kdx::test::RunCommand(std::string(KDX_TOOL_PATH) + " run " + script);
}

TEST(DlScript, SheetRecordsReplaysPicksAndDeletes) {
    const fs::path dir = kdx::test::ScratchPath("pictures");
    fs::create_directories(dir);
    std::stringstream text;
    text << std::ifstream(KDX_DL_SCRIPT).rdbuf();
    const std::string script = std::regex_replace(text.str(), std::regex("PNG_DIR"), dir.string());
    const fs::path path = kdx::test::ScratchPath("sheet.kdx");
    std::ofstream(path) << script;
    const Result result = RunTool(path.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The box over the plate and the star hits the border's box too; each
    // identifier once, in recording order.
    EXPECT_NE(result.output.find("DL_PICK id=1\nDL_PICK id=2\nDL_PICK id=3\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("DL_CREATE_DL list=0\nDL_CLEAR list=1\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("DL_CREATE_WINVWP view=1\n"), std::string::npos) << result.output;
    for (const char* picture : {"recorded.png", "zoomed.png", "panned.png", "deleted.png"}) {
        EXPECT_GT(fs::file_size(dir / picture), 0u) << picture;
    }
    fs::remove_all(dir);
    fs::remove(path);
}

}  // namespace

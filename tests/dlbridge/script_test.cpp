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

#include "scratch.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;
    std::string output;
};

Result RunTool(const std::string& script) {
    Result result;
    const std::string command = std::string(KDX_TOOL_PATH) + " run " + script + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        result.output += chunk.data();
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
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

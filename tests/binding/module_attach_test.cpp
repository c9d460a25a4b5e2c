// Process attach and detach of KDX_DL and KDX_ZF: both bind KDX_HW and then
// KDX_LIB at their first attach, fail their load with a message naming the
// module that could not be bound, and release the two in reverse order at
// their last detach. The dependencies are test doubles (or the real modules,
// where they are built) linked into a private module folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kdx/binding.h"
#include "kdx/host.h"
#include "kdx/win32.h"
#include "test_folders.h"

namespace {

namespace fs = std::filesystem;
using bindingtest::MessageLog;
using bindingtest::RealModuleDir;
using bindingtest::ScopedModuleDir;
using bindingtest::TempFolder;
using bindingtest::TestModuleDir;
using bindingtest::TestModuleEvents;
using Lines = std::vector<std::string>;

// Loads and frees the two modules in a private folder and watches what their dependencies, the
// message log and the loader's reference counts show. A ModuleFolder decides which version of each
// dependency is present, if any, so a test chooses its failure by what it links. The same tests
// run for both modules, whose names and version entry come from this record. A last group calls
// the version entry of a loaded module directly.
struct ModuleUnderTest {
    const char* stem;
    const char* tag;
    const char* versionEntry;
};

// Names the module in test names and failure output.
void PrintTo(const ModuleUnderTest& module, std::ostream* out) {
    *out << module.tag;
}

const ModuleUnderTest kDisplayList{"kdx_dl", "KDX_DL", "KDL_GetVersionInfo"};
const ModuleUnderTest kZFill{"kdx_zf", "KDX_ZF", "KZF_GetVersionInfo"};

fs::path Real(const std::string& stem) {
    return RealModuleDir() / (stem + ".so");
}

// Where a module folder takes its kdx_hw.so or kdx_lib.so from.
enum class Source { kAbsent, kDouble, kOld, kChained, kReal };

fs::path PathOf(Source source, const std::string& stem) {
    switch (source) {
        case Source::kDouble:
            return TestModuleDir() / "doubles" / (stem + ".so");
        case Source::kOld:
            // The old versions live in a folder per module, so the folder is chosen by stem; other
            // sources keep both files together.
            return TestModuleDir() / (stem == "kdx_hw" ? "old_hw" : "old_lib") / (stem + ".so");
        case Source::kChained:
            return TestModuleDir() / "chained" / (stem + ".so");
        case Source::kReal:
            return Real(stem);
        // Falls through to an empty path. Add() tests for kAbsent first and so never links it.
        case Source::kAbsent:
            break;
    }
    return {};
}

// A private module folder, in force while the object lives, holding the
// module under test and the two modules it binds taken from where the test
// says.
class ModuleFolder {
  public:
    // By the time the body runs, the folder exists and is already in force, and the links are
    // added to it. The dependencies are looked up when the module is loaded, so everything must be
    // linked before that.
    ModuleFolder(const ModuleUnderTest& module, Source hw, Source lib) {
        folder_.Link(std::string(module.stem) + ".so", Real(module.stem));
        Add("kdx_hw", hw);
        Add("kdx_lib", lib);
    }
    // Public so that a test can supply a missing dependency later, while the folder is in use. An
    // absent source links nothing.
    void Add(const std::string& stem, Source source) const {
        if (source != Source::kAbsent) {
            folder_.Link(stem + ".so", PathOf(source, stem));
        }
    }

  private:
    TempFolder folder_;
    // Declared after folder_ because it needs the path, and destroyed before it, so the module
    // folder is switched back before the temporary folder goes.
    ScopedModuleDir dir_{folder_.path()};
};

// Drops empty lines and a carriage return at a line's end, so "a\r\n\r\nb" gives the two lines a
// and b. An empty log gives an empty list.
Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The modules the loader holds, by file stem, with their reference counts.
std::map<std::string, int> Loaded() {
    // Keyed by stem alone, so doubles/kdx_hw and the built kdx_hw both appear as kdx_hw. Comparing
    // the whole map also catches a module that should not be loaded.
    std::map<std::string, int> loaded;
    for (const kdx::platform::LoadedModule& module : kdx::platform::LoadedModules()) {
        loaded[fs::path(module.path).stem().string()] = module.references;
    }
    return loaded;
}
using LoadCounts = std::map<std::string, int>;

std::string Attach(const std::string& who) {
    return who + ": process attach";
}
std::string Detach(const std::string& who) {
    return who + ": process detach";
}

std::string FileName(const ModuleUnderTest& module) {
    return std::string(module.stem) + ".dll";
}

// Caption and text are separated by a tab in the log, as in "ERROR message", tab, "KDX_DL: Unable
// to load KDX_HW.DLL!". The tag comes first and names the module whose load failed, not the
// dependency.
std::string FailureMessage(const ModuleUnderTest& module, const char* dependency) {
    return std::string("ERROR message\t") + module.tag + ": Unable to load " + dependency + ".DLL!";
}

// ---- Failed attach -------------------------------------------------------------

struct FailureCase {
    const char* name;
    Source hw;
    Source lib;
    const char* failedDependency;
    Lines events;  // what the dependencies saw of the failed load
};

// The parameter is a pointer to the case, for which gtest would otherwise print an address.
void PrintTo(const FailureCase* failure, std::ostream* out) {
    *out << failure->name;
}

// The event lists follow from the order of binding. Without KDX_HW nothing is logged, though a
// good KDX_LIB is there, because the attach gives up before reaching it. When KDX_LIB fails,
// KDX_HW is already bound and must be released. An old module is loaded to ask for its version, so
// it logs its own attach and detach; for an old KDX_LIB these fall inside those of KDX_HW.
const FailureCase kFailures[] = {
    {"NoHw", Source::kAbsent, Source::kDouble, "KDX_HW", {}},
    {"OldHw",
     Source::kOld,
     Source::kDouble,
     "KDX_HW",
     {Attach("old_hw/kdx_hw"), Detach("old_hw/kdx_hw")}},
    {"NoLib",
     Source::kDouble,
     Source::kAbsent,
     "KDX_LIB",
     {Attach("doubles/kdx_hw"), Detach("doubles/kdx_hw")}},
    {"OldLib",
     Source::kDouble,
     Source::kOld,
     "KDX_LIB",
     {Attach("doubles/kdx_hw"), Attach("old_lib/kdx_lib"), Detach("old_lib/kdx_lib"),
      Detach("doubles/kdx_hw")}},
};

class AttachFailure
    : public ::testing::TestWithParam<std::tuple<ModuleUnderTest, const FailureCase*>> {
  protected:
    void SetUp() override { kdx_host_clear_logs(); }
    const ModuleUnderTest& module() const { return std::get<0>(GetParam()); }
    const FailureCase& failure() const { return *std::get<1>(GetParam()); }
};

TEST_P(AttachFailure, LoadFailsWithTheMessageOfTheModuleThatCouldNotBeBound) {
    ModuleFolder folder(module(), failure().hw, failure().lib);

    EXPECT_EQ(win32::LoadLibraryA(FileName(module()).c_str()), nullptr);

    // One line is expected, so a failed load reports the first dependency that could not be bound
    // and nothing about the other.
    EXPECT_EQ(SplitLines(MessageLog()),
              Lines{FailureMessage(module(), failure().failedDependency)});
    EXPECT_EQ(TestModuleEvents(), failure().events);
    // The maps are compared whole: neither the module itself nor a dependency that was bound
    // before the failure may remain.
    EXPECT_EQ(Loaded(), LoadCounts{}) << "a failed load leaves nothing loaded";
}

TEST_P(AttachFailure, MessageIsTaskModalWithTheErrorIconAndNoOwner) {
    ModuleFolder folder(module(), failure().hw, failure().lib);
    ASSERT_EQ(win32::LoadLibraryA(FileName(module()).c_str()), nullptr);

    const auto boxes = kdx::platform::MessageBoxes();
    // Stops the test unless there is exactly one box, as the lines below read the first element.
    ASSERT_EQ(boxes.size(), 1u);
    // Owner 0 means no window, which is why the style has to be task modal for the box to block
    // the task's windows.
    EXPECT_EQ(boxes[0].owner, 0u);
    EXPECT_EQ(boxes[0].style, win32::MB_TASKMODAL | win32::MB_ICONHAND);
    EXPECT_EQ(boxes[0].caption, "ERROR message");
    EXPECT_EQ(boxes[0].text, std::string(module().tag) + ": Unable to load " +
                                 failure().failedDependency + ".DLL!");
}

// Two modules times four failures give eight tests, with names such as KDX_DL_NoHw.
INSTANTIATE_TEST_SUITE_P(Modules, AttachFailure,
                         ::testing::Combine(::testing::Values(kDisplayList, kZFill),
                                            ::testing::Values(&kFailures[0], &kFailures[1],
                                                              &kFailures[2], &kFailures[3])),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).tag) + "_" +
                                    std::get<1>(info.param)->name;
                         });

// ---- Attach and detach ---------------------------------------------------------

class ModuleAttach : public ::testing::TestWithParam<ModuleUnderTest> {
  protected:
    void SetUp() override { kdx_host_clear_logs(); }
    const ModuleUnderTest& module() const { return GetParam(); }
    win32::HMODULE Load() const { return win32::LoadLibraryA(FileName(module()).c_str()); }
};

TEST_P(ModuleAttach, BindsHwThenLibAndReleasesThemInReverseOrder) {
    ModuleFolder folder(module(), Source::kDouble, Source::kDouble);

    win32::HMODULE loaded = Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MessageLog(), "");
    EXPECT_EQ(TestModuleEvents(), (Lines{Attach("doubles/kdx_hw"), Attach("doubles/kdx_lib")}));
    // One reference each: the test holds the module, and the module holds its two dependencies.
    EXPECT_EQ(Loaded(), (LoadCounts{{module().stem, 1}, {"kdx_hw", 1}, {"kdx_lib", 1}}));

    EXPECT_TRUE(win32::FreeLibrary(loaded));
    // The log still contains the two attach lines, since it isn't cleared between load and free.
    EXPECT_EQ(TestModuleEvents(), (Lines{Attach("doubles/kdx_hw"), Attach("doubles/kdx_lib"),
                                         Detach("doubles/kdx_lib"), Detach("doubles/kdx_hw")}));
    EXPECT_EQ(Loaded(), LoadCounts{});
}

// The drawing library holds KDX_HW itself, as the real one does: KDX_HW goes
// only when both have let it go.
TEST_P(ModuleAttach, SharedHwGoesLast) {
    ModuleFolder folder(module(), Source::kDouble, Source::kChained);

    win32::HMODULE loaded = Load();
    ASSERT_NE(loaded, nullptr);
    // KDX_HW has two references here, one from the module under test and one from the chained
    // KDX_LIB.
    EXPECT_EQ(Loaded(), (LoadCounts{{module().stem, 1}, {"kdx_hw", 2}, {"kdx_lib", 1}}));
    EXPECT_TRUE(win32::FreeLibrary(loaded));

    // Two references still mean one attach and one detach. KDX_LIB has to be gone first, because
    // it gives up its own hold on KDX_HW while it detaches.
    EXPECT_EQ(TestModuleEvents(), (Lines{Attach("doubles/kdx_hw"), Attach("chained/kdx_lib"),
                                         Detach("chained/kdx_lib"), Detach("doubles/kdx_hw")}));
    EXPECT_EQ(Loaded(), LoadCounts{});
}

TEST_P(ModuleAttach, SecondLoadDoesNotAttachAgain) {
    ModuleFolder folder(module(), Source::kDouble, Source::kDouble);
    const Lines attached{Attach("doubles/kdx_hw"), Attach("doubles/kdx_lib")};

    win32::HMODULE first = Load();
    win32::HMODULE second = Load();
    ASSERT_NE(first, nullptr);
    // Loading again returns the same handle and adds a reference, so each of the two loads needs
    // its own FreeLibrary().
    EXPECT_EQ(second, first);
    EXPECT_EQ(TestModuleEvents(), attached);

    EXPECT_TRUE(win32::FreeLibrary(second));
    EXPECT_EQ(TestModuleEvents(), attached) << "released before the last reference went";
    // The second load raised just the module's own count. It is back at 1 now, and the
    // dependencies were never counted twice.
    EXPECT_EQ(Loaded(), (LoadCounts{{module().stem, 1}, {"kdx_hw", 1}, {"kdx_lib", 1}}));
    EXPECT_TRUE(win32::FreeLibrary(first));
    // Two attaches and two detaches; their order is checked in the first test of this group.
    EXPECT_EQ(TestModuleEvents().size(), 4u);
    EXPECT_EQ(Loaded(), LoadCounts{});
}

// A failed load leaves nothing behind: the next load starts from the beginning
// and binds again.
TEST_P(ModuleAttach, LoadsAfterAFailedLoad) {
    ModuleFolder folder(module(), Source::kAbsent, Source::kDouble);
    ASSERT_EQ(Load(), nullptr);
    // Completes the folder that is already in force, so the next load differs from the failed one
    // only by the added file.
    folder.Add("kdx_hw", Source::kDouble);
    // Removes the message of the failed load, so that what follows is the record of the second
    // load alone.
    kdx_host_clear_logs();

    win32::HMODULE loaded = Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(TestModuleEvents(), (Lines{Attach("doubles/kdx_hw"), Attach("doubles/kdx_lib")}));
    EXPECT_TRUE(win32::FreeLibrary(loaded));
}

TEST_P(ModuleAttach, LoadsWithTheRealModules) {
    if (!fs::exists(Real("kdx_hw")) || !fs::exists(Real("kdx_lib"))) {
        GTEST_SKIP() << "kdx_hw.so and kdx_lib.so are not built";
    }
    ModuleFolder folder(module(), Source::kReal, Source::kReal);

    win32::HMODULE loaded = Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MessageLog(), "");
    // The real drawing library holds KDX_HW as well.
    EXPECT_EQ(Loaded(), (LoadCounts{{module().stem, 1}, {"kdx_hw", 2}, {"kdx_lib", 1}}));

    EXPECT_TRUE(win32::FreeLibrary(loaded));
    EXPECT_EQ(Loaded(), LoadCounts{});
}

TEST_P(ModuleAttach, FailsWithTheRealLibraryButNoHw) {
    if (!fs::exists(Real("kdx_lib"))) {
        GTEST_SKIP() << "kdx_lib.so is not built";
    }
    // KDX_HW is tried first, so the message must name it even though the KDX_LIB present here
    // needs it too.
    ModuleFolder folder(module(), Source::kAbsent, Source::kReal);

    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(SplitLines(MessageLog()), Lines{FailureMessage(module(), "KDX_HW")});
    EXPECT_EQ(Loaded(), LoadCounts{});
}

// ---- Version entry -------------------------------------------------------------------

class VersionEntry : public ModuleAttach {
  protected:
    void SetUp() override {
        // Clears the logs first, as for the other tests; the load below would otherwise add to
        // what earlier tests left.
        ModuleAttach::SetUp();
        loaded_ = Load();
        ASSERT_NE(loaded_, nullptr);
        entry_ = reinterpret_cast<kdx::VersionEntryProc>(
            win32::GetProcAddress(loaded_, module().versionEntry));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override {
        // Null when the load in SetUp() failed, as TearDown() runs in that case too.
        if (loaded_ != nullptr) {
            win32::FreeLibrary(loaded_);
        }
    }

    // Built with the fixture, so it is in force before SetUp() loads the module and is removed
    // after TearDown() has freed it. GetParam() already works here because gtest sets the
    // parameter before it constructs the fixture.
    ModuleFolder folder_{module(), Source::kDouble, Source::kDouble};
    win32::HMODULE loaded_ = nullptr;
    kdx::VersionEntryProc entry_ = nullptr;
};

// Unlike any version the entry could report here, so a record that was not written can be told
// from one that was.
constexpr uint32_t kUntouchedVersion = 0xDEADBEEF;
constexpr int32_t kUntouchedReserved = 0x12345678;

TEST_P(VersionEntry, ReportsThreeTwoAndLeavesTheModuleWordAlone) {
    // 12 is the exact size and 16 a larger record from a caller that knows more fields. Both are
    // accepted, and size comes back as 12, the number of bytes that the entry knows about.
    for (uint32_t size : {12u, 16u}) {
        kdx::VersionInfo info{kUntouchedVersion, kUntouchedReserved, size};
        EXPECT_EQ(entry_(&info), 0) << "size " << size;
        // The major number is in the upper 16 bits and the minor in the lower: 3 * 0x10000 + 2 =
        // 0x30002.
        EXPECT_EQ(info.version, 0x30002u);
        EXPECT_EQ(info.reserved, kUntouchedReserved);
        EXPECT_EQ(info.size, 12u);
    }
}

TEST_P(VersionEntry, RefusesASmallRecordWithoutWritingIt) {
    // 11 is one byte short of the smallest accepted size. The fields must keep their values, since
    // a caller with a small record may not have room for them.
    for (uint32_t size : {0u, 8u, 11u}) {
        kdx::VersionInfo info{kUntouchedVersion, kUntouchedReserved, size};
        EXPECT_EQ(entry_(&info), 1) << "size " << size;
        EXPECT_EQ(info.version, kUntouchedVersion);
        EXPECT_EQ(info.reserved, kUntouchedReserved);
        EXPECT_EQ(info.size, size);
    }
}

TEST_P(VersionEntry, RefusesNoRecord) {
    // A null pointer gives the same answer as a record that is too small and must not be followed.
    EXPECT_EQ(entry_(nullptr), 1);
}

// Shared by both suites below, which run over the same two modules; the tag serves as the last
// part of the test name.
const auto kModuleName = [](const ::testing::TestParamInfo<ModuleUnderTest>& info) {
    return std::string(info.param.tag);
};
INSTANTIATE_TEST_SUITE_P(Modules, ModuleAttach, ::testing::Values(kDisplayList, kZFill),
                         kModuleName);
INSTANTIATE_TEST_SUITE_P(Modules, VersionEntry, ::testing::Values(kDisplayList, kZFill),
                         kModuleName);

}  // namespace

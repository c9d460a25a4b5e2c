// The module loader: name mapping, reference counts, attach and detach, resources.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "kdx/win32.h"
#include "test_support.h"

namespace {

using kdx::test::CountOf;
using kdx::test::DebugLog;
using kdx::test::ScopedEnv;
using win32::HMODULE;

// Drives the win32 loading calls and their kdx_host counterparts against a set of small test
// modules. Those with an entry report attach and detach through OutputDebugStringA, and the tests
// read that text back, so the log shows when an entry ran and how often. The fixture points
// KDX_MODULE_DIR at the module folder and clears the log before a test, then checks that nothing
// stayed loaded. Loaded modules are state of the whole process, so a test has to balance its loads
// with frees. The last test leaves the loader aside and covers pointers published by name.
constexpr win32::WORD kBasicBitmapId = 102;

class LoaderTest : public ::testing::Test {
  protected:
    // A failed assertion here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override {
        ASSERT_FALSE(kdx::test::TestModuleDir().empty()) << "KDX_TEST_MODULE_DIR is not set";
        // Owned by the fixture and not by this function, so the setting lasts through the whole
        // test body.
        moduleDir_ = std::make_unique<ScopedEnv>("KDX_MODULE_DIR", kdx::test::TestModuleDir());
        kdx_host_clear_logs();
    }
    // A test that stops early at an ASSERT skips its FreeLibrary calls, so this check can fail as
    // a consequence of an earlier failure.
    void TearDown() override {
        EXPECT_TRUE(kdx::platform::LoadedModules().empty()) << "a test left a module loaded";
    }

    // Counts how often the text occurs in the log gathered since SetUp, so the expected numbers
    // start from zero in each test.
    static size_t Logged(const char* line) { return CountOf(DebugLog(), line); }

  private:
    std::unique_ptr<ScopedEnv> moduleDir_;
};

TEST_F(LoaderTest, NameSpellingsReachOneModule) {
    const std::string dir = kdx::test::TestModuleDir();
    // The seven names vary the case, the extension (.dll, .so or none) and the path, including a
    // redundant "/./".
    const std::vector<std::string> spellings = {
        "ldtest_basic.dll", "LDTEST_BASIC.DLL",        "LdTest_Basic.Dll",         "ldtest_basic",
        "ldtest_basic.so",  dir + "/LDTEST_BASIC.DLL", dir + "/./ldtest_basic.so",
    };
    std::vector<HMODULE> handles;
    for (const auto& name : spellings) {
        handles.push_back(win32::LoadLibraryA(name.c_str()));
        // The first pass compares the handle with itself, and seven null handles would also agree,
        // hence the null check after the loop.
        EXPECT_EQ(handles.back(), handles.front()) << name;
    }
    ASSERT_NE(handles.front(), nullptr);
    EXPECT_EQ(Logged("ldtest_basic: attach"), 1u);
    // Seven loads need seven frees; a single detach in the log shows that the earlier six merely
    // lowered the count.
    for (HMODULE handle : handles) {
        EXPECT_EQ(win32::FreeLibrary(handle), win32::TRUE);
    }
    EXPECT_EQ(Logged("ldtest_basic: detach"), 1u);
}

TEST_F(LoaderTest, LinkToAModuleIsTheSameModule) {
    const std::string scratch = kdx::test::FreshScratchDir("alias");
    // The link has another file name, so the two loads can match only if the loader identifies a
    // module by the file it reaches, not by the name asked for.
    std::filesystem::create_symlink(kdx::test::TestModuleDir() + "/ldtest_basic.so",
                                    scratch + "/alias_basic.so");
    HMODULE basic = win32::LoadLibraryA("ldtest_basic.dll");
    HMODULE alias = win32::LoadLibraryA((scratch + "/ALIAS_BASIC.DLL").c_str());
    EXPECT_NE(basic, nullptr);
    EXPECT_EQ(alias, basic);
    EXPECT_EQ(Logged("ldtest_basic: attach"), 1u);
    win32::FreeLibrary(alias);
    win32::FreeLibrary(basic);
}

TEST_F(LoaderTest, ModuleFolderIsReadAtEveryLoad) {
    const std::string empty = kdx::test::FreshScratchDir("empty");
    {
        // Covers the fixture's setting until the block ends; the load after the block succeeds
        // because the earlier folder is back in force.
        ScopedEnv elsewhere("KDX_MODULE_DIR", empty);
        EXPECT_EQ(win32::LoadLibraryA("ldtest_basic.dll"), nullptr);
    }
    HMODULE basic = win32::LoadLibraryA("ldtest_basic.dll");
    EXPECT_NE(basic, nullptr);
    win32::FreeLibrary(basic);
}

TEST_F(LoaderTest, FileNameLookupIgnoresCase) {
    const std::string scratch = kdx::test::FreshScratchDir("case");
    // The copy differs from the requested name in the case of both stem and extension, so
    // replacing .dll with .so is not enough to find it.
    std::filesystem::copy_file(kdx::test::TestModuleDir() + "/ldtest_noentry.so",
                               scratch + "/LdTest_Copy.SO");
    ScopedEnv folder("KDX_MODULE_DIR", scratch);
    HMODULE copy = win32::LoadLibraryA("ldtest_copy.dll");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(win32::GetProcAddress(copy, "LdtestNoEntry"), nullptr);
    win32::FreeLibrary(copy);
}

TEST_F(LoaderTest, ReferenceCountsAttachOnceAndDetachOnce) {
    HMODULE first = win32::LoadLibraryA("ldtest_basic.dll");
    HMODULE second = win32::LoadLibraryA("ldtest_basic.dll");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first, second);
    EXPECT_EQ(Logged("ldtest_basic: attach"), 1u);
    ASSERT_EQ(kdx::platform::LoadedModules().size(), 1u);
    // Two loads of one module give one entry with a count of 2, not two entries.
    EXPECT_EQ(kdx::platform::LoadedModules()[0].references, 2);

    EXPECT_EQ(win32::FreeLibrary(first), win32::TRUE);
    EXPECT_EQ(Logged("ldtest_basic: detach"), 0u);
    // One reference is left, so the handle must still resolve exports.
    EXPECT_NE(win32::GetProcAddress(first, "LdtestAnswer"), nullptr);

    EXPECT_EQ(win32::FreeLibrary(second), win32::TRUE);
    EXPECT_EQ(Logged("ldtest_basic: detach"), 1u);
    // A released handle is refused everywhere.
    EXPECT_EQ(win32::FreeLibrary(first), win32::FALSE);
    // The handle value is the one that worked before the last free, so lookups have to check it
    // against the loaded modules.
    EXPECT_EQ(win32::GetProcAddress(first, "LdtestAnswer"), nullptr);
    EXPECT_EQ(win32::FindModuleResource(first, win32::RT_BITMAP, kBasicBitmapId, nullptr), nullptr);

    // Loading again attaches again, and the module's registrations are still known.
    HMODULE again = win32::LoadLibraryA("ldtest_basic.dll");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Logged("ldtest_basic: attach"), 2u);
    size_t size = 0;
    EXPECT_NE(win32::FindModuleResource(again, win32::RT_BITMAP, kBasicBitmapId, &size), nullptr);
    // The resource is the five letters BASIC without a terminator, so its size is 5 and not 6.
    EXPECT_EQ(size, 5u);
    win32::FreeLibrary(again);
    EXPECT_EQ(Logged("ldtest_basic: detach"), 2u);
}

TEST_F(LoaderTest, ExportsComeFromTheModuleOnly) {
    HMODULE basic = win32::LoadLibraryA("ldtest_basic.dll");
    ASSERT_NE(basic, nullptr);
    // GetProcAddress gives an untyped entry, so the cast must match the signature of LdtestAnswer
    // in the module.
    auto* answer = reinterpret_cast<int (*)()>(win32::GetProcAddress(basic, "LdtestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(kdx_host_get_proc(basic, "LdtestAnswer"), reinterpret_cast<void*>(answer));
    // Besides an unknown name, these are a wrong-case spelling, a C library function and a host
    // function. A plain dlsym on the module's handle also searches its dependencies and could find
    // malloc, so the loader has to rule such hits out.
    const std::array<const char*, 4> absent = {"NoSuchEntry", "ldtestanswer", "malloc",
                                               "kdx_host_load_module"};
    for (const char* name : absent) {
        EXPECT_EQ(win32::GetProcAddress(basic, name), nullptr) << name;
    }
    EXPECT_EQ(win32::GetProcAddress(basic, nullptr), nullptr);
    // MAKEINTRESOURCEA(1) is the number 1 dressed as a pointer; the lookup must refuse it without
    // reading it as a string.
    EXPECT_EQ(win32::GetProcAddress(basic, win32::MAKEINTRESOURCEA(1)), nullptr);
    win32::FreeLibrary(basic);
}

TEST_F(LoaderTest, ResourcesOfTheModule) {
    HMODULE basic = win32::LoadLibraryA("ldtest_basic.dll");
    ASSERT_NE(basic, nullptr);
    size_t size = 0;
    // The id has to agree with the 102 that ldtest_basic registers. The string below is built from
    // pointer and size because the bytes have no terminator.
    const auto* bytes = static_cast<const char*>(
        win32::FindModuleResource(basic, win32::RT_BITMAP, kBasicBitmapId, &size));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, size), "BASIC");

    // Starts at a value that cannot be right, so the zero checked below must have been written by
    // the failed lookup.
    size = 99;
    EXPECT_EQ(win32::FindModuleResource(basic, win32::RT_BITMAP, kBasicBitmapId + 1, &size),
              nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(win32::FindModuleResource(basic, win32::RT_BITMAP + 1, kBasicBitmapId, &size),
              nullptr);

    // This module registers no resources. ldtest_basic is still loaded with the same type and id,
    // so a null result shows that the search stays within the given module.
    HMODULE plain = win32::LoadLibraryA("ldtest_noentry.dll");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(win32::FindModuleResource(plain, win32::RT_BITMAP, kBasicBitmapId, &size), nullptr);
    win32::FreeLibrary(plain);
    win32::FreeLibrary(basic);
}

TEST_F(LoaderTest, FailingAttachFailsTheLoadAndLeavesNothing) {
    // The attempt number doubles as the expected attach count: the second load must run the entry
    // again instead of remembering the first failure.
    for (size_t attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(win32::LoadLibraryA("ldtest_failattach.dll"), nullptr);
        EXPECT_EQ(Logged("ldtest_failattach: attach"), attempt);
        EXPECT_TRUE(kdx::platform::LoadedModules().empty());
    }
    // An entry that refused its attach is not called again for detach.
    EXPECT_EQ(Logged("ldtest_failattach: detach"), 0u);
    // What the failed attach loaded for itself it released again.
    EXPECT_EQ(Logged("ldtest_basic: attach"), 2u);
    // One load and one free of ldtest_basic happen inside each of the two attempts.
    EXPECT_EQ(Logged("ldtest_basic: detach"), 2u);
}

TEST_F(LoaderTest, AttachMayLoadFurtherModules) {
    HMODULE nested = win32::LoadLibraryA("ldtest_nested.dll");
    ASSERT_NE(nested, nullptr);
    auto* inner =
        reinterpret_cast<HMODULE (*)()>(win32::GetProcAddress(nested, "LdtestNestedBasic"));
    ASSERT_NE(inner, nullptr);
    // Takes a second reference to ldtest_basic, next to the one that ldtest_nested took in its
    // attach, and so logs nothing new.
    HMODULE basic = win32::LoadLibraryA("ldtest_basic.dll");
    EXPECT_EQ(inner(), basic);
    EXPECT_EQ(DebugLog(), "ldtest_nested: attach\nldtest_basic: attach\n");

    const auto loaded = kdx::platform::LoadedModules();
    ASSERT_EQ(loaded.size(), 2u);
    // The outer module is listed first, although the load of the inner one finished while the
    // outer attach was still running.
    EXPECT_NE(loaded[0].path.find("ldtest_nested.so"), std::string::npos);
    EXPECT_NE(loaded[1].path.find("ldtest_basic.so"), std::string::npos);
    EXPECT_EQ(loaded[1].references, 2);

    // Detaching ldtest_nested frees its own reference to ldtest_basic; the reference taken by this
    // test keeps that module attached until the next free.
    EXPECT_EQ(win32::FreeLibrary(nested), win32::TRUE);
    EXPECT_EQ(Logged("ldtest_basic: detach"), 0u);
    EXPECT_EQ(win32::FreeLibrary(basic), win32::TRUE);
    EXPECT_EQ(DebugLog(),
              "ldtest_nested: attach\nldtest_basic: attach\nldtest_nested: detach\n"
              "ldtest_basic: detach\n");
}

TEST_F(LoaderTest, ModuleWithoutEntryLoads) {
    HMODULE plain = win32::LoadLibraryA("ldtest_noentry.dll");
    ASSERT_NE(plain, nullptr);
    auto* value = reinterpret_cast<int (*)()>(win32::GetProcAddress(plain, "LdtestNoEntry"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 7);
    EXPECT_EQ(win32::FreeLibrary(plain), win32::TRUE);
}

TEST_F(LoaderTest, BadFilesAndHandlesAreRefused) {
    const std::string scratch = kdx::test::FreshScratchDir("bad");
    kdx::test::WriteFile(scratch + "/ldtest_junk.so", "this is not a shared library\n");
    kdx::test::WriteFile(scratch + "/ldtest_empty.so", "");
    // A folder with a module's name: the path exists but cannot be loaded.
    std::filesystem::create_directory(scratch + "/ldtest_folder.so");
    ScopedEnv folder("KDX_MODULE_DIR", scratch);
    const std::array<const char*, 6> names = {
        "ldtest_junk.dll",      "ldtest_empty.dll", "ldtest_folder.dll", "ldtest_missing.dll", "",
        "/no/such/folder/x.dll"};
    for (const char* name : names) {
        EXPECT_EQ(win32::LoadLibraryA(name), nullptr) << name;
    }
    EXPECT_EQ(win32::LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(kdx_host_load_module("ldtest_junk.dll"), nullptr);

    int junk = 0;
    // Points at real memory that is no module, so a call that trusted the handle would read an
    // unrelated integer.
    auto* fake = reinterpret_cast<HMODULE>(&junk);
    EXPECT_EQ(win32::FreeLibrary(nullptr), win32::FALSE);
    EXPECT_EQ(win32::FreeLibrary(fake), win32::FALSE);
    EXPECT_EQ(kdx_host_free_module(fake), 0);
    EXPECT_EQ(win32::GetProcAddress(fake, "LdtestAnswer"), nullptr);
    char name[16] = "unchanged";
    EXPECT_EQ(win32::GetModuleFileNameA(fake, name, sizeof name), 0u);
}

TEST_F(LoaderTest, ModuleFileName) {
    HMODULE basic = win32::LoadLibraryA("LDTEST_BASIC.DLL");
    ASSERT_NE(basic, nullptr);
    char path[4096] = {};
    const win32::DWORD length = win32::GetModuleFileNameA(basic, path, sizeof path);
    // The returned length leaves out the terminator.
    EXPECT_EQ(length, std::string(path).size());
    EXPECT_EQ(std::filesystem::path(path),
              std::filesystem::canonical(kdx::test::TestModuleDir() + "/ldtest_basic.so"));

    // A short buffer gets the start of the path, terminated, and nothing past it.
    std::array<char, 8> guarded;
    // The loader is given bytes 1 to 5 of the eight: four characters and a terminator. Bytes 0 and
    // 6 lie just outside and must keep their '#'.
    guarded.fill('#');
    EXPECT_EQ(win32::GetModuleFileNameA(basic, guarded.data() + 1, 5), 4u);
    EXPECT_EQ(std::string(guarded.data() + 1), std::string(path, 4));
    EXPECT_EQ(guarded[0], '#');
    EXPECT_EQ(guarded[6], '#');
    win32::FreeLibrary(basic);

    // A null handle stands for the running program, here the test executable.
    EXPECT_GT(win32::GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    EXPECT_NE(std::string(path).find("platform_kernel_test"), std::string::npos);
}

// The first name is matched without regard to case, the second exactly. Publishing a null pointer
// withdraws the entry, which has to happen before the local block goes out of scope, since the
// table hands out its address. A null first name or an empty second one gives -1.
TEST(HostExports, PublishedByNameAndWithdrawn) {
    int block = 0;
    EXPECT_EQ(kdx_host_export("SWDEVICE", "_GDIINFO", &block), 0);
    EXPECT_EQ(win32::GetHostExport("swdevice", "_GDIINFO"), &block);
    EXPECT_EQ(win32::GetHostExport("SwDevice", "_GDIINFO"), &block);
    EXPECT_EQ(win32::GetHostExport("SWDEVICE", "_gdiinfo"), nullptr);
    EXPECT_EQ(win32::GetHostExport("OTHER", "_GDIINFO"), nullptr);
    EXPECT_EQ(win32::GetHostExport(nullptr, "_GDIINFO"), nullptr);
    EXPECT_EQ(kdx_host_export("SWDEVICE", "_GDIINFO", nullptr), 0);
    EXPECT_EQ(win32::GetHostExport("SWDEVICE", "_GDIINFO"), nullptr);
    EXPECT_EQ(kdx_host_export(nullptr, "_GDIINFO", &block), -1);
    EXPECT_EQ(kdx_host_export("SWDEVICE", "", &block), -1);
}

}  // namespace

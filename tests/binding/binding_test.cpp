// The binding routine against small modules of every kind: accepted and
// refused versions, no version entry, a failing version entry, missing
// entries, missing and unloadable files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kdx/binding.h"
#include "kdx/host.h"
#include "kdx/win32.h"
#include "test_folders.h"

namespace {

using bindingtest::ScopedModuleDir;
using bindingtest::TempFolder;
using bindingtest::TestModuleDir;
using bindingtest::TestModuleEvents;
using Events = std::vector<std::string>;

// Binds small test modules and checks three things after each attempt: the result code, the entry
// slots and the attach and detach events that the modules log. The first half passes its own table
// row and slots to BindModuleEntry(), the second half works on the process-wide four-row table
// through BindModule(). Because that table outlives a test, its fixture resets the expected
// versions beforehand and unbinds the rows afterwards.
constexpr const char* kHwVersionEntry = "HW_GetVersionInfo";
// Two entries every test module exports, with one between them that none has.
constexpr std::array<const char*, 3> kEntryNames{"BT_EntryA", "BT_Missing", "BT_EntryB"};
constexpr int32_t kEntryAAnswer = 0xA1;
constexpr int32_t kEntryBAnswer = 0xB2;
using TestEntryProc = int32_t (*)();

// A slot value no bind writes, to see which slots a bind touched.
void* Untouched() {
    // The address of a private static can't equal null or an entry in a module, so a slot that
    // still holds it was not written.
    static int marker;
    return &marker;
}

// The row returned by row() points into slots, so the table has to stay alive and in place while a
// bind may use it.
struct EntryTable {
    std::array<void*, kEntryNames.size()> slots{Untouched(), Untouched(), Untouched()};
    kdx::RowEntries row() {
        return kdx::RowEntries{kEntryNames.data(), slots.size(), slots.data()};
    }
    bool untouched() const {
        return slots[0] == Untouched() && slots[1] == Untouched() && slots[2] == Untouched();
    }
    // Calls through the slot without a check, so it needs a slot filled by a successful bind. Slot
    // 1 belongs to the missing entry and is null after a bind.
    int32_t call(size_t slot) const { return reinterpret_cast<TestEntryProc>(slots[slot])(); }
};

// Modules are asked for by their .dll name, while the files on disk end in .so: the folder test
// below writes bt_text.so and binds bt_text.dll.
std::string FileOf(const std::string& stem) {
    return stem + ".dll";
}

// The whole expected log of a module that was loaded once and let go again. Comparing against the
// complete list also catches a second attach or a missing detach.
Events AttachedAndReleased(const std::string& stem) {
    return {"binding/" + stem + ": process attach", "binding/" + stem + ": process detach"};
}

class BindingTest : public ::testing::Test {
  protected:
    // The event log belongs to the process, so it is emptied to keep modules of earlier tests out
    // of the comparisons.
    void SetUp() override { kdx_host_clear_logs(); }

    // The row holds a bare pointer to the file name, and file_ keeps the characters alive for it.
    // A second call in the same test changes file_, so the earlier row must no longer be used by
    // then.
    kdx::ModuleTableEntry RowFor(const std::string& file) {
        file_ = file;
        return kdx::ModuleTableEntry{file_.c_str(), kHwVersionEntry, nullptr, kdx::kExpectedMajor,
                                     kdx::kExpectedMinor};
    }

    // Makes the binding folder the place to load from for the whole test, and lasts until the
    // fixture is destroyed.
    ScopedModuleDir moduleDir_{TestModuleDir() / "binding"};

  private:
    std::string file_;
};

// ---- Version handshake --------------------------------------------------------

struct HandshakeCase {
    const char* stem;
    int result;
};

void PrintTo(const HandshakeCase& c, std::ostream* out) {
    *out << c.stem;
}

class VersionHandshake : public BindingTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(VersionHandshake, BindsOrRefusesByVersion) {
    const HandshakeCase& c = GetParam();
    kdx::ModuleTableEntry row = RowFor(FileOf(c.stem));
    EntryTable table;

    EXPECT_EQ(kdx::BindModuleEntry(row, table.row()), c.result);

    if (c.result == kdx::kBindOk) {
        ASSERT_NE(row.module, nullptr);
        // Calling the slots shows that they hold the right functions in the right places: the
        // answers differ, so swapped entries would be noticed.
        EXPECT_EQ(table.call(0), kEntryAAnswer);
        EXPECT_EQ(table.call(2), kEntryBAnswer);
        EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindOk);
    } else {
        EXPECT_TRUE(table.untouched()) << "a failed bind fills no slot";
        // A failed bind leaves nothing to undo, and the row must say so instead of freeing a
        // module a second time.
        EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindNotBound);
    }
    EXPECT_EQ(row.module, nullptr);
    // Holds for refused modules as well: the version can be asked for only once the module is
    // loaded, so a refusal shows an attach and then a detach.
    EXPECT_EQ(TestModuleEvents(), AttachedAndReleased(c.stem));
}

// The cases pin down the rule for an expected version of 3.2: the major number must be equal and
// the minor at least as high. So 3.3 and 3.ffff bind, while 3.1, 2.2 and 4.2 are refused. A
// version entry that fails gives the same result as a refused version; a module without the entry
// has a result of its own.
INSTANTIATE_TEST_SUITE_P(Versions, VersionHandshake,
                         ::testing::Values(HandshakeCase{"bt_v3_2", kdx::kBindOk},
                                           HandshakeCase{"bt_v3_3", kdx::kBindOk},
                                           HandshakeCase{"bt_v3_ffff", kdx::kBindOk},
                                           HandshakeCase{"bt_v3_1", kdx::kBindVersionRefused},
                                           HandshakeCase{"bt_v2_2", kdx::kBindVersionRefused},
                                           HandshakeCase{"bt_v4_2", kdx::kBindVersionRefused},
                                           HandshakeCase{"bt_fails", kdx::kBindVersionRefused},
                                           HandshakeCase{"bt_noversion", kdx::kBindNoVersionEntry}),
                         [](const ::testing::TestParamInfo<HandshakeCase>& info) {
                             return std::string(info.param.stem);
                         });

// A bind that fails after the load gives back exactly the reference it took:
// the module stays loaded while someone else holds it, and goes with the
// holder's release.
TEST_P(VersionHandshake, GivesBackItsOwnReference) {
    const HandshakeCase& c = GetParam();
    // Taken before the bind so that the module has a second owner; otherwise the bind's own
    // release would unload it and a release too many could not be seen.
    win32::HMODULE held = win32::LoadLibraryA(FileOf(c.stem).c_str());
    ASSERT_NE(held, nullptr);
    kdx::ModuleTableEntry row = RowFor(FileOf(c.stem));
    EntryTable table;

    ASSERT_EQ(kdx::BindModuleEntry(row, table.row()), c.result);
    // After a failure there is no unbind to call: the bind itself must already have given its
    // reference back.
    if (c.result == kdx::kBindOk) {
        EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindOk);
    }
    const Events attachedOnly(1, "binding/" + std::string(c.stem) + ": process attach");
    // No detach may show yet, since the reference in held is still there. A detach at this point
    // would mean that one reference too many was released.
    EXPECT_EQ(TestModuleEvents(), attachedOnly);

    EXPECT_TRUE(win32::FreeLibrary(held));
    EXPECT_EQ(TestModuleEvents(), AttachedAndReleased(c.stem));
}

// ---- Entry table ------------------------------------------------------------

TEST_F(BindingTest, MissingEntryLeavesANullSlotAndTheBindSucceeds) {
    kdx::ModuleTableEntry row = RowFor("bt_v3_2.dll");
    EntryTable table;

    ASSERT_EQ(kdx::BindModuleEntry(row, table.row()), kdx::kBindOk);

    EXPECT_EQ(table.call(0), kEntryAAnswer);
    // The slot held the marker before, so null proves that the bind wrote it. Callers can
    // therefore test a slot for null to find out whether the entry exists.
    EXPECT_EQ(table.slots[1], nullptr);
    EXPECT_EQ(table.call(2), kEntryBAnswer);
    EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindOk);
}

TEST_F(BindingTest, RowWithoutEntriesBindsTheModuleOnly) {
    // A default RowEntries names no entries, so the handshake and the load are all that is left to
    // check.
    kdx::ModuleTableEntry row = RowFor("bt_v3_2.dll");

    EXPECT_EQ(kdx::BindModuleEntry(row, kdx::RowEntries{}), kdx::kBindOk);
    EXPECT_NE(row.module, nullptr);
    EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindOk);
}

// ---- Files that cannot be loaded -----------------------------------------------

TEST_F(BindingTest, MissingFileGivesOne) {
    kdx::ModuleTableEntry row = RowFor("bt_absent.dll");
    EntryTable table;

    EXPECT_EQ(kdx::BindModuleEntry(row, table.row()), kdx::kBindLoadFailed);
    EXPECT_EQ(row.module, nullptr);
    // The load fails before entries are looked up, so even the slot of a missing entry keeps its
    // marker instead of turning null.
    EXPECT_TRUE(table.untouched());
    EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindNotBound);
}

TEST_F(BindingTest, FileThatIsNoLibraryGivesOne) {
    TempFolder folder;
    folder.Write("bt_text.so", "this is not a shared library\n");
    folder.Write("bt_empty.so", "");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape. The seven bytes are 0x7F, the letters ELF and three more, so the file starts
    // like a library but ends within its header.
    folder.Write("bt_elf_header_only.so", std::string("\x7f"
                                                      "ELF\x02\x01\x01",
                                                      7));
    // Takes over from the fixture's folder until the end of the test, so the three files are
    // looked for in the temporary one.
    ScopedModuleDir dir(folder.path());

    for (const char* file : {"bt_text.dll", "bt_empty.dll", "bt_elf_header_only.dll"}) {
        SCOPED_TRACE(file);
        kdx::ModuleTableEntry row = RowFor(file);
        EntryTable table;
        EXPECT_EQ(kdx::BindModuleEntry(row, table.row()), kdx::kBindLoadFailed);
        EXPECT_EQ(row.module, nullptr);
        EXPECT_TRUE(table.untouched());
        EXPECT_EQ(kdx::UnbindModuleEntry(row), kdx::kUnbindNotBound);
    }
}

// ---- The module's own four-row table ------------------------------------------------

class ModuleTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kdx_host_clear_logs();
        for (int row = 0; row < kdx::kModuleRowCount; ++row) {
            // Cleared so that the tests can tell the values written by BindModule() from those
            // left by an earlier bind.
            kdx::ModuleTable()[row].expectedMajor = 0;
            kdx::ModuleTable()[row].expectedMinor = 0;
        }
    }
    void TearDown() override {
        for (int row = 0; row < kdx::kModuleRowCount; ++row) {
            // Rows that are not bound are simply reported as such, so the loop can run over the
            // whole table whatever the test did.
            kdx::UnbindModule(row);
            // The entries point into a test's local table, so they are removed before another test
            // binds the same row.
            kdx::SetRowEntries(row, kdx::RowEntries{});
        }
    }
};

TEST_F(ModuleTableTest, RowsNameTheModulesInOrder) {
    const kdx::ModuleTableEntry* table = kdx::ModuleTable();
    const std::array<std::pair<std::string, std::string>, kdx::kModuleRowCount> expected{{
        {"kdx_hw.dll", "HW_GetVersionInfo"},
        {"kdx_lib.dll", "LIB_GetVersionInfo"},
        {"kdx_dl.dll", "KDL_GetVersionInfo"},
        {"kdx_zf.dll", "KZF_GetVersionInfo"},
    }};
    for (int row = 0; row < kdx::kModuleRowCount; ++row) {
        EXPECT_EQ(table[row].fileName, expected[row].first);
        EXPECT_EQ(table[row].versionEntry, expected[row].second);
        // True only while no earlier test has left a row bound, which TearDown() sees to.
        EXPECT_EQ(table[row].module, nullptr);
    }
}

TEST_F(ModuleTableTest, BindWritesTheExpectedVersionAndFillsTheRowsEntries) {
    ScopedModuleDir dir(TestModuleDir() / "doubles");
    EntryTable table;
    kdx::SetRowEntries(kdx::kRowHw, table.row());

    ASSERT_EQ(kdx::BindModule(kdx::kRowHw), kdx::kBindOk);

    // Only the KDX_HW row is bound, yet the expected version must appear in all four rows.
    for (int row = 0; row < kdx::kModuleRowCount; ++row) {
        EXPECT_EQ(kdx::ModuleTable()[row].expectedMajor, 3);
        EXPECT_EQ(kdx::ModuleTable()[row].expectedMinor, 2);
    }
    EXPECT_NE(kdx::ModuleTable()[kdx::kRowHw].module, nullptr);
    EXPECT_EQ(table.call(0), kEntryAAnswer);
    EXPECT_EQ(table.slots[1], nullptr);
    EXPECT_EQ(table.call(2), kEntryBAnswer);
    EXPECT_EQ(kdx::UnbindModule(kdx::kRowHw), kdx::kUnbindOk);
    EXPECT_EQ(kdx::ModuleTable()[kdx::kRowHw].module, nullptr);
    // The first unbind has set the module to null, so the second finds nothing to release and the
    // event list below shows a single detach.
    EXPECT_EQ(kdx::UnbindModule(kdx::kRowHw), kdx::kUnbindNotBound);
    EXPECT_EQ(TestModuleEvents(),
              (Events{"doubles/kdx_hw: process attach", "doubles/kdx_hw: process detach"}));
}

// Binding checks the version against the values it has just written, whatever
// the row held before.
TEST_F(ModuleTableTest, ExpectedVersionIsRewrittenBeforeEachBind) {
    ScopedModuleDir dir(TestModuleDir() / "old_hw");
    kdx::ModuleTable()[kdx::kRowHw].expectedMinor = 1;

    EXPECT_EQ(kdx::BindModule(kdx::kRowHw), kdx::kBindVersionRefused);
    // The planted 1 is replaced by 2 even though the bind is refused, so the new value is written
    // before the check and stays after it.
    EXPECT_EQ(kdx::ModuleTable()[kdx::kRowHw].expectedMinor, 2);
    EXPECT_EQ(kdx::ModuleTable()[kdx::kRowHw].module, nullptr);
    EXPECT_EQ(kdx::UnbindModule(kdx::kRowHw), kdx::kUnbindNotBound);
}

TEST_F(ModuleTableTest, OldLibraryDoubleIsRefused) {
    ScopedModuleDir dir(TestModuleDir() / "old_lib");
    EXPECT_EQ(kdx::BindModule(kdx::kRowLib), kdx::kBindVersionRefused);
    EXPECT_EQ(kdx::ModuleTable()[kdx::kRowLib].module, nullptr);
}

TEST_F(ModuleTableTest, MissingModuleGivesOne) {
    TempFolder empty;
    ScopedModuleDir dir(empty.path());
    for (int row = 0; row < kdx::kModuleRowCount; ++row) {
        EXPECT_EQ(kdx::BindModule(row), kdx::kBindLoadFailed) << "row " << row;
        EXPECT_EQ(kdx::UnbindModule(row), kdx::kUnbindNotBound) << "row " << row;
    }
}

TEST_F(ModuleTableTest, RowOutsideTheTableIsRefused) {
    // The two indexes just outside the valid range of 0 to 3. Binding them gives the same result
    // as a file that can't be loaded, so a caller can't tell the two apart by the code.
    for (int row : {-1, kdx::kModuleRowCount}) {
        EXPECT_EQ(kdx::BindModule(row), kdx::kBindLoadFailed) << "row " << row;
        EXPECT_EQ(kdx::UnbindModule(row), kdx::kUnbindNotBound) << "row " << row;
    }
}

}  // namespace

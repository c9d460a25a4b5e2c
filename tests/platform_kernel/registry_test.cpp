// The read-only registry kept in "REGISTRY.INI".
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kdx/win32.h"
#include "test_support.h"

namespace {

using win32::DWORD;
using win32::HKEY;
using win32::HKEY_LOCAL_MACHINE;
using win32::KEY_READ;

// Checks the registry calls against a text file that stands in for the registry. A test writes the
// file into a fresh system folder, opens a key to get a handle, queries values through it and
// closes it. The handle does not freeze the contents, since queries see later changes to the file.
// Buffers and results start with marker values, so the tests can tell what a call wrote from what
// it left alone. Without a file, a built-in display entry answers.
constexpr const char* kVideoKey = "HARDWARE\\DEVICEMAP\\VIDEO";
constexpr const char* kDeviceKey = "SYSTEM\\CurrentControlSet\\Services\\corvane2\\Device0";
constexpr const char* kVideoValue = "\\Device\\Video0";
constexpr const char* kDriverPath =
    "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\corvane2\\Device0";
// A root other than HKEY_LOCAL_MACHINE, used to show that it is refused.
constexpr HKEY kCurrentUser = 0x80000001u;

// The second header spells out the root name and ends in a backslash, yet it is opened by
// kDeviceKey, which has neither. The values below it mix valid forms with lines that must count as
// missing.
const char kRegistry[] =
    "; two-screen display\n"
    "[HARDWARE\\DEVICEMAP\\VIDEO]\n"
    "\"\\Device\\Video0\"=sz:\\Registry\\Machine\\System\\CurrentControlSet\\Services\\corvane2\\"
    "Device0\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\corvane2\\Device0\\]\n"
    "\"LeftAdapterVisualXRes\"=dword:1280\n"
    "\"LeftAdapterVisualYRes\"=dword:0x400\n"
    "\"LeftAdapterVirtualYRes\" = dword: 2048\r\n"
    "\"Negative\"=dword:-1\n"
    "\"TooBig\"=dword:4294967296\n"
    "\"Largest\"=dword:0xFFFFFFFF\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"Spaced\"=hex: 1 2 a0\n"
    "\"BadHex\"=hex:0g\n"
    "\"NoBytes\"=hex:\n"
    "\"Quoted\"=\"quoted text\"\n"
    "\"Empty\"=sz:\n"
    "\"With=Sign\"=sz:a=b\n"
    "@=sz:unnamed\n"
    "Plain=sz:no quotes\n"
    "\"NoValue\"\n"
    "\"Unknown\"=multi:x\n"
    "\"Unclosed=sz:x\n"
    "\"Twice\"=dword:1\n"
    "\"Twice\"=dword:2\n";

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = kdx::test::FreshSystemDir(); }
    void WriteRegistry(std::string_view text, const char* name = "REGISTRY.INI") {
        kdx::test::WriteFile(dir_ + "/" + name, text);
    }
    // The starting value is no real handle, so finding 0 after a failure proves that the call
    // cleared it. The key returned on success is the caller's to close.
    static HKEY Open(HKEY base, const char* path, win32::LONG expected = win32::ERROR_SUCCESS) {
        HKEY key = 12345;
        EXPECT_EQ(win32::RegOpenKeyExA(base, path, 0, KEY_READ, &key), expected) << path;
        if (expected != win32::ERROR_SUCCESS) {
            EXPECT_EQ(key, 0u);
        }
        return key;
    }

    std::string dir_;
};

// The outcome of one query; data is empty when the query failed.
struct Query {
    win32::LONG result;
    DWORD type;
    std::vector<uint8_t> data;
};

// Offers 300 bytes, then shrinks the vector to the size reported. A type still at 0xDEAD means
// that the call did not write it.
Query QueryValue(HKEY key, const char* name) {
    Query query{0, 0xDEAD, std::vector<uint8_t>(300, 0xCC)};
    DWORD size = static_cast<DWORD>(query.data.size());
    query.result =
        win32::RegQueryValueExA(key, name, nullptr, &query.type, query.data.data(), &size);
    query.data.resize(query.result == win32::ERROR_SUCCESS ? size : 0);
    return query;
}

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
// String values are stored with their terminator, and the reported size counts it.
std::vector<uint8_t> StringBytes(std::string_view text) {
    auto bytes = Bytes(text);
    bytes.push_back(0);
    return bytes;
}
// Lowest byte first: 1280 is 0x500 and becomes 00 05 00 00.
std::vector<uint8_t> DwordBytes(DWORD value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

TEST_F(RegistryTest, ValuesOfEachType) {
    WriteRegistry(kRegistry);
    const HKEY device = Open(HKEY_LOCAL_MACHINE, kDeviceKey);
    struct Case {
        const char* name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    // Numbers may be decimal or hexadecimal, so 0x400 reads as 1024. A quoted name ends at its
    // closing quote, which keeps the '=' inside With=Sign. An empty and a null name both reach the
    // '@' line, a binary value may have no bytes, and the first of two equal names wins.
    const Case found[] = {
        {"LeftAdapterVisualXRes", win32::REG_DWORD, DwordBytes(1280)},
        {"leftadaptervisualyres", win32::REG_DWORD, DwordBytes(1024)},
        {"LeftAdapterVirtualYRes", win32::REG_DWORD, DwordBytes(2048)},
        {"Largest", win32::REG_DWORD, DwordBytes(0xFFFFFFFFu)},
        {"Blob", win32::REG_BINARY, {0x01, 0x02, 0xFF}},
        {"Spaced", win32::REG_BINARY, {0x01, 0x02, 0xA0}},
        {"NoBytes", win32::REG_BINARY, {}},
        {"Quoted", win32::REG_SZ, StringBytes("quoted text")},
        {"Empty", win32::REG_SZ, StringBytes("")},
        {"With=Sign", win32::REG_SZ, StringBytes("a=b")},
        {"", win32::REG_SZ, StringBytes("unnamed")},
        {nullptr, win32::REG_SZ, StringBytes("unnamed")},
        {"Plain", win32::REG_SZ, StringBytes("no quotes")},
        {"Twice", win32::REG_DWORD, DwordBytes(1)},
    };
    for (const auto& c : found) {
        const Query query = QueryValue(device, c.name);
        const char* label = c.name != nullptr ? c.name : "(null)";
        EXPECT_EQ(query.result, win32::ERROR_SUCCESS) << label;
        EXPECT_EQ(query.type, c.type) << label;
        EXPECT_EQ(query.data, c.data) << label;
    }
    // A line that cannot be read counts as absent instead of giving a partial value: a negative
    // number, 2^32, the digit g, no '=', an unknown type, an open quote.
    for (const char* missing :
         {"Negative", "TooBig", "BadHex", "NoValue", "Unknown", "Unclosed", "Absent"}) {
        const Query query = QueryValue(device, missing);
        EXPECT_EQ(query.result, win32::ERROR_FILE_NOT_FOUND) << missing;
        // A failed query leaves the caller's type untouched.
        EXPECT_EQ(query.type, 0xDEADu) << missing;
    }
    EXPECT_EQ(win32::RegCloseKey(device), win32::ERROR_SUCCESS);
}

TEST_F(RegistryTest, KeysIgnoreCaseAndParentsExist) {
    WriteRegistry(kRegistry);
    const HKEY video = Open(HKEY_LOCAL_MACHINE, "hardware\\devicemap\\VIDEO");
    const Query query = QueryValue(video, "\\DEVICE\\VIDEO0");
    EXPECT_EQ(query.result, win32::ERROR_SUCCESS);
    EXPECT_EQ(query.data, StringBytes(kDriverPath));

    // No section is named HARDWARE alone; the key exists because a longer path runs through it.
    // The next opens go down one step at a time, relative to the handle before.
    const HKEY hardware = Open(HKEY_LOCAL_MACHINE, "HARDWARE");
    const HKEY map = Open(hardware, "DeviceMap");
    const HKEY nested = Open(map, "Video");
    EXPECT_EQ(QueryValue(nested, kVideoValue).data, StringBytes(kDriverPath));
    // A null path opens the base key again, as a handle that needs its own close.
    const HKEY same = Open(nested, nullptr);
    EXPECT_EQ(QueryValue(same, kVideoValue).result, win32::ERROR_SUCCESS);
    // A key with no values of its own has none to give.
    EXPECT_EQ(QueryValue(map, kVideoValue).result, win32::ERROR_FILE_NOT_FOUND);

    // DEVICE is the beginning of DEVICEMAP but not a whole path component, so it must not match.
    Open(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICE", win32::ERROR_FILE_NOT_FOUND);
    Open(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\VIDEO\\More", win32::ERROR_FILE_NOT_FOUND);
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE", win32::ERROR_FILE_NOT_FOUND);
    for (const HKEY key : {video, hardware, map, nested, same}) {
        EXPECT_EQ(win32::RegCloseKey(key), win32::ERROR_SUCCESS);
    }
}

TEST_F(RegistryTest, SizesAndShortBuffers) {
    WriteRegistry(kRegistry);
    const HKEY video = Open(HKEY_LOCAL_MACHINE, kVideoKey);
    // One more than the text, for the terminator.
    const DWORD needed = static_cast<DWORD>(std::strlen(kDriverPath) + 1);

    DWORD size = 0;
    DWORD type = 0;
    // With no buffer the call succeeds and reports type and size, so a caller can allocate before
    // reading.
    EXPECT_EQ(win32::RegQueryValueExA(video, kVideoValue, nullptr, &type, nullptr, &size),
              win32::ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(type, win32::REG_SZ);

    std::array<uint8_t, 16> shortBuffer;
    shortBuffer.fill(0xCC);
    // Claims 8 of the 16 bytes. The value does not fit, so the call reports the size needed and
    // writes nothing, not even the part that would fit.
    size = 8;
    EXPECT_EQ(
        win32::RegQueryValueExA(video, kVideoValue, nullptr, &type, shortBuffer.data(), &size),
        win32::ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    for (const uint8_t byte : shortBuffer) {
        EXPECT_EQ(byte, 0xCC);
    }

    // One byte longer than the size passed in, to catch a write past an exact fit.
    std::vector<uint8_t> exact(needed + 1, 0xCC);
    size = needed;
    EXPECT_EQ(win32::RegQueryValueExA(video, kVideoValue, nullptr, nullptr, exact.data(), &size),
              win32::ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(exact.data())), kDriverPath);
    EXPECT_EQ(exact[needed], 0xCC);

    EXPECT_EQ(win32::RegQueryValueExA(video, kVideoValue, nullptr, &type, nullptr, nullptr),
              win32::ERROR_SUCCESS);
    // A buffer without a size is refused, because the call could not know its limit; the query
    // just above, with neither, is allowed.
    EXPECT_EQ(win32::RegQueryValueExA(video, kVideoValue, nullptr, &type, exact.data(), nullptr),
              win32::ERROR_INVALID_PARAMETER);
    // The reserved argument must be null, whatever it points to.
    DWORD reserved = 0;
    EXPECT_EQ(win32::RegQueryValueExA(video, kVideoValue, &reserved, &type, nullptr, &size),
              win32::ERROR_INVALID_PARAMETER);
    win32::RegCloseKey(video);
}

TEST_F(RegistryTest, HandlesAndAccess) {
    WriteRegistry(kRegistry);
    HKEY key = 99;
    EXPECT_EQ(win32::RegOpenKeyExA(kCurrentUser, "Software", 0, KEY_READ, &key),
              win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win32::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVideoKey, 0, KEY_READ, nullptr),
              win32::ERROR_INVALID_PARAMETER);
    // Asks for more than reading, which a read-only registry must refuse.
    constexpr DWORD kAllAccess = 0xF003F;
    EXPECT_EQ(win32::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVideoKey, 0, kAllAccess, &key),
              win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win32::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVideoKey, 0, win32::KEY_QUERY_VALUE, &key),
              win32::ERROR_SUCCESS);
    EXPECT_NE(key, 0u);
    // Opened handles stay below 0x80000000, apart from predefined roots such as kCurrentUser at
    // 0x80000001.
    EXPECT_LT(key, 0x80000000u);

    EXPECT_EQ(win32::RegCloseKey(key), win32::ERROR_SUCCESS);
    // After the first close the number is dead for closing, querying and use as a base.
    EXPECT_EQ(win32::RegCloseKey(key), win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(QueryValue(key, kVideoValue).result, win32::ERROR_INVALID_HANDLE);
    HKEY child = 99;
    EXPECT_EQ(win32::RegOpenKeyExA(key, "x", 0, KEY_READ, &child), win32::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win32::RegCloseKey(0), win32::ERROR_INVALID_HANDLE);
    // Closing the root succeeds, unlike closing 0 or a handle that is already closed.
    EXPECT_EQ(win32::RegCloseKey(HKEY_LOCAL_MACHINE), win32::ERROR_SUCCESS);
}

TEST_F(RegistryTest, WithoutAFileAOneScreenDisplay) {
    const HKEY video = Open(HKEY_LOCAL_MACHINE, kVideoKey);
    const Query query = QueryValue(video, kVideoValue);
    EXPECT_EQ(query.result, win32::ERROR_SUCCESS);
    EXPECT_EQ(query.type, win32::REG_SZ);
    const std::string path(query.data.begin(), query.data.end());
    // The built-in entry names some other driver path, and the device key from the sample file is
    // absent.
    EXPECT_EQ(path.find("corvane2"), std::string::npos);
    Open(HKEY_LOCAL_MACHINE, kDeviceKey, win32::ERROR_FILE_NOT_FOUND);
    win32::RegCloseKey(video);
}

TEST_F(RegistryTest, TheFileIsReadAtEveryCall) {
    WriteRegistry("[A]\n\"V\"=dword:1\n", "registry.ini");
    const HKEY key = Open(HKEY_LOCAL_MACHINE, "A");
    EXPECT_EQ(QueryValue(key, "V").data, DwordBytes(1));
    WriteRegistry("[A]\n\"V\"=dword:2\n", "registry.ini");
    // The same handle is used after the rewrite, so the new number shows that nothing was cached
    // at open.
    EXPECT_EQ(QueryValue(key, "V").data, DwordBytes(2));
    WriteRegistry("[B]\n", "registry.ini");
    // The section behind the handle is gone, so its value is missing, but the handle itself
    // remains valid.
    EXPECT_EQ(QueryValue(key, "V").result, win32::ERROR_FILE_NOT_FOUND);
    win32::RegCloseKey(key);
}

TEST_F(RegistryTest, MalformedFilesGiveMissingKeys) {
    // A fixed seed makes the random bytes the same in every run.
    std::mt19937 random(99);
    std::string junk(1 << 16, '\0');
    for (char& c : junk) {
        c = static_cast<char>(random());
    }
    const std::string huge(1 << 20, 'x');
    // The million-character texts test long lines, and the last entry gives its length of 16
    // because it contains NULs.
    const std::string files[] = {
        junk,
        "[HARDWARE\\DEVICEMAP\\VIDEO\n\"\\Device\\Video0\"=sz:x\n",
        "[" + huge,
        "[HARDWARE\\DEVICEMAP\\VIDEO]\n\"\\Device\\Video0\"=sz:" + huge,
        "[HARDWARE\\DEVICEMAP\\VIDEO]\n\"\\Device\\Video0\"=hex:" + huge,
        "[HARDWARE\\DEVICEMAP\\VIDEO]\n\"\\Device\\Video0\n",
        "[\\\\\\]\n@=dword:1\n",
        std::string("[A\0B]\n\"V\0\"=sz:\0\n", 16),
    };
    for (const auto& text : files) {
        WriteRegistry(text);
        HKEY key = 0;
        // Whether the key opens depends on the text, so failure is accepted here; the two cases
        // with a definite answer are checked after the loop.
        if (win32::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVideoKey, 0, KEY_READ, &key) ==
            win32::ERROR_SUCCESS) {
            std::array<uint8_t, 64> buffer{};
            DWORD size = buffer.size();
            const auto result =
                win32::RegQueryValueExA(key, kVideoValue, nullptr, nullptr, buffer.data(), &size);
            // The huge string cannot fit into 64 bytes, which is why ERROR_MORE_DATA is among the
            // accepted results.
            EXPECT_TRUE(result == win32::ERROR_SUCCESS || result == win32::ERROR_MORE_DATA ||
                        result == win32::ERROR_FILE_NOT_FOUND);
            win32::RegCloseKey(key);
        }
    }
    WriteRegistry("[HARDWARE\\DEVICEMAP\\VIDEO\n\"\\Device\\Video0\"=sz:x\n");
    Open(HKEY_LOCAL_MACHINE, kVideoKey, win32::ERROR_FILE_NOT_FOUND);
    // The header is sound, so the key opens; x is no hexadecimal digit, so the value is missing.
    WriteRegistry("[HARDWARE\\DEVICEMAP\\VIDEO]\n\"\\Device\\Video0\"=hex:" + huge);
    const HKEY video = Open(HKEY_LOCAL_MACHINE, kVideoKey);
    EXPECT_EQ(QueryValue(video, kVideoValue).result, win32::ERROR_FILE_NOT_FOUND);
    win32::RegCloseKey(video);
}

}  // namespace

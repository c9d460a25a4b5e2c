/*
 * Runs the adapter module against a stub library and gives tests the tools to check the records
 * that pass between them. SetUp loads the stub, installs AnswerRecords as its hook and only then
 * loads the adapter. The hook fills query records with values derived from command code and
 * offset. SplitRecords cuts a batch into single records, and Expected compares one of them byte by
 * byte, skipping the bytes a test did not set.
 */
#include "adapter_fixture.h"

#include <cstdlib>
#include <sstream>

#include "kdx/command_stream.h"

namespace adapter_test {

namespace st = kdx::stream;

std::string StubFolder() {
    return KDX_STUB_THUNK_DIR;
}
std::string AdapterPath() {
    return std::string(KDX_ADAPTER_MODULE_DIR) + "/tavow2w.dll";
}

std::vector<Bytes> SplitRecords(const stub::Batch& batch) {
    std::vector<Bytes> records;
    size_t at = 0;
    for (int32_t i = 0; i < batch.count && at + st::kHeaderSize <= batch.data.size(); ++i) {
        const auto length = static_cast<size_t>(st::RecordLength(batch.data.data() + at));
        // A length below the header size cannot be a record, and a length of 0 would leave the
        // walk on the same spot. The failure is not fatal: the records cut so far are still
        // returned.
        if (length < st::kHeaderSize || at + length > batch.data.size()) {
            ADD_FAILURE() << "record " << i << " of length " << length << " runs past the batch";
            break;
        }
        records.emplace_back(batch.data.begin() + static_cast<std::ptrdiff_t>(at),
                             batch.data.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // Also catches bytes left over after batch.count records.
    EXPECT_EQ(at, batch.data.size()) << "the records must fill the bytes handed over";
    return records;
}

// -1 marks a byte that is not compared. Code and length fill bytes 0 to 3, so the length must be
// at least 4; at() throws for any offset past it.
Expected::Expected(int16_t code, int length) : bytes_(static_cast<size_t>(length), -1) {
    Word(0, code);
    Word(2, length);
}
Expected& Expected::Byte(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
}
Expected& Expected::Word(size_t offset, int value) {
    // Low byte first: 0x0102 is stored as 02 01. The cast keeps a value of -1 apart from the skip
    // mark, since it becomes two bytes of 255 that are compared.
    Byte(offset, static_cast<uint8_t>(value));
    return Byte(offset + 1, static_cast<uint8_t>(value >> 8));
}
Expected& Expected::Dword(size_t offset, uint32_t value) {
    // The low word comes first, so 0x00030001 is stored as 01 00 03 00.
    Word(offset, static_cast<int>(value & 0xFFFF));
    return Word(offset + 2, static_cast<int>(value >> 16));
}
Expected& Expected::Span(size_t offset, const Bytes& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        Byte(offset + i, values[i]);
    }
    return *this;
}

std::string Expected::Mismatch(const Bytes& record) const {
    std::ostringstream out;
    // An empty result means a match. The lengths are compared first because the loop below indexes
    // both arrays with the same i.
    if (record.size() != bytes_.size()) {
        out << "length " << record.size() << ", expected " << bytes_.size();
        return out.str();
    }
    for (size_t i = 0; i < bytes_.size(); ++i) {
        if (bytes_[i] >= 0 && record[i] != bytes_[i]) {
            out << "byte " << i << " is " << int{record[i]} << ", expected " << bytes_[i];
            return out.str();
        }
    }
    return {};
}

namespace {

void AnswerWords(uint8_t* record, int16_t code, std::initializer_list<size_t> offsets) {
    for (size_t offset : offsets) {
        // The value depends only on code and offset, so a test can compute the answer it should
        // get back with the same AnswerWord call.
        st::WriteI16(record, offset, AnswerWord(code, offset));
    }
}

void AnswerRecord(uint8_t* record) {
    const int16_t code = st::RecordCode(record);
    const auto length = static_cast<size_t>(st::RecordLength(record));
    switch (code) {
        case st::kCodeGinit:
            st::WriteI16(record, st::kGinitStatus, st::kGinitReady);
            break;
        case st::kCodeQpalcap:
            AnswerWords(record, code, {4, 6, 8, 10, 12});
            break;
        case st::kCodeQpalrgb:
            AnswerWords(record, code, {6, 8, 10});
            break;
        case st::kCodeQpgres:
            AnswerWords(record, code, {6, 8, 10, 12});
            break;
        case st::kCodeQtxtres:
            AnswerWords(record, code, {6, 8});
            break;
        case st::kCodeGetbits:
            // Fills up to the record's own length, so the number of pixels follows from the
            // request.
            for (size_t i = st::kGetbitsPixels; i < length; ++i) {
                record[i] = AnswerPixel(i - st::kGetbitsPixels);
            }
            break;
        case st::kCodeDlCreateDl:
        case st::kCodeDlCreateWinvwp:
        case st::kCodeDlClear:
            AnswerWords(record, code, {4});
            break;
        case st::kCodeDlStatus:
            AnswerWords(record, code, {4, 6});
            break;
        case st::kCodeDlQdrvcap:
            // Bytes 6 to 9 are not answered and keep what the sender put there.
            AnswerWords(record, code, {4, 10, 12, 14, 16, 18, 20, 22, 24, 26});
            break;
        case st::kCodeDlPick:
            st::WriteU32(record, st::kDlPickAnswer, AnswerDword(code, st::kDlPickAnswer));
            break;
        case st::kCodeLev3Init:
        case st::kCodeLev3InitInter:
        case st::kCodeLev3Zf:
            st::WriteU32(record, 6, AnswerDword(code, 6));
            break;
        default:
            break;
    }
}

}  // namespace

// Writes the answers into the records in place, where the sender can read them. A malformed length
// ends the walk without a report; SplitRecords is the one that fails the test for it.
void AnswerRecords(uint8_t* records, const stub::Batch& batch, void*) {
    size_t at = 0;
    for (int32_t i = 0; i < batch.count && at + st::kHeaderSize <= batch.bytes; ++i) {
        const auto length = static_cast<size_t>(st::RecordLength(records + at));
        if (length < st::kHeaderSize || at + length > batch.bytes) {
            return;
        }
        AnswerRecord(records + at);
        at += length;
    }
}

void AdapterTest::SetUp() {
    const char* dir = std::getenv("KDX_MODULE_DIR");
    savedModuleDir_ = dir != nullptr ? dir : "";
    kdx_host_clear_logs();
    gdiInfo_.fill(0);
    // The low 16 bits of the window handle, low byte first.
    gdiInfo_[2] = static_cast<uint8_t>(kHostWindow);
    gdiInfo_[3] = static_cast<uint8_t>(kHostWindow >> 8);
    ASSERT_EQ(kdx_host_export("SWDEVICE", "_GDIINFO", gdiInfo_.data()), 0);
    stubModule_ = kdx_host_load_module((StubFolder() + "/tavoth32.dll").c_str());
    ASSERT_NE(stubModule_, nullptr);
    auto logEntry =
        reinterpret_cast<stub::LogEntry>(kdx_host_get_proc(stubModule_, "StubThunkLog"));
    ASSERT_NE(logEntry, nullptr);
    log_ = logEntry();
    *log_ = stub::Log{};
    // Must follow the reset of the log, which would clear the hook, and precede LoadAdapter, so
    // that the hook is in place before any adapter code runs.
    log_->hook = &AnswerRecords;
    LoadAdapter(StubFolder());
}

void AdapterTest::LoadAdapter(const std::string& moduleFolder) {
    // The variable points to the given folder only during the load. It is put back before the
    // assertion, so a failed load does not leave it changed; a variable that was unset comes back
    // as an empty one. The old handle is overwritten, so a test that loads again calls
    // UnloadAdapter first.
    setenv("KDX_MODULE_DIR", moduleFolder.c_str(), 1);
    adapter_ = kdx_host_load_module(AdapterPath().c_str());
    setenv("KDX_MODULE_DIR", savedModuleDir_.c_str(), 1);
    ASSERT_NE(adapter_, nullptr);
}

void AdapterTest::UnloadAdapter() {
    if (adapter_ != nullptr) {
        kdx_host_free_module(adapter_);
        // Lets a test unload the adapter itself: TearDown's later call then does nothing.
        adapter_ = nullptr;
    }
}

void AdapterTest::TearDown() {
    UnloadAdapter();
    // TearDown also runs after a failed assertion in SetUp, when the stub may not have been
    // loaded. Once it is freed, log_ must not be used.
    if (stubModule_ != nullptr) {
        kdx_host_free_module(stubModule_);
    }
}

void AdapterTest::Flush() {
    Entry<decltype(&ARROWCUR)>("ARROWCUR")(0, 0, 0);
}

int16_t AdapterTest::Init(int16_t mode) {
    // A GINIT that does not write the status makes this return 5.
    int16_t status = 5;
    char text[4] = "abc";
    Entry<decltype(&GINIT)>("GINIT")(mode, 2, 3, 4, 5, &status, text);
    return status;
}

std::string AdapterTest::MessageLog() const {
    std::string text(4096, '\0');
    // Cuts the buffer to the count the call returns, dropping the unused zero bytes.
    text.resize(kdx_host_message_log(text.data(), text.size()));
    return text;
}

}  // namespace adapter_test

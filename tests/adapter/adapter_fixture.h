// The adapter loaded by the platform loader over the stub thunk, with helpers
// to read the batches the stub received and to describe expected records.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "kdx/tavow2w.h"
#include "stub_thunk.h"

namespace adapter_test {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kHostWindow = 0x0042;

// The records of one batch, split by their lengths.
std::vector<Bytes> SplitRecords(const stub::Batch& batch);

// A record as expected: code, length and the fields that matter; every other
// byte is left unchecked (the adapter does not write it).
class Expected {
  public:
    Expected(int16_t code, int length);
    Expected& Word(size_t offset, int value);
    Expected& Dword(size_t offset, uint32_t value);
    Expected& Byte(size_t offset, uint8_t value);
    Expected& Span(size_t offset, const Bytes& values);
    // Empty when `record` matches, else a description of the first difference.
    std::string Mismatch(const Bytes& record) const;

  private:
    std::vector<int> bytes_;  // -1: not checked
};

// Fills the answer fields of each record the way a server would, with values
// made from the code and the field's offset (AnswerWord, AnswerDword), and
// answers the initialisation with status 0.
void AnswerRecords(uint8_t* records, const stub::Batch& batch, void* context);
constexpr int16_t AnswerWord(int16_t code, size_t offset) {
    return static_cast<int16_t>(code * 100 + static_cast<int>(offset));
}
constexpr uint32_t AnswerDword(int16_t code, size_t offset) {
    return (static_cast<uint32_t>(code) << 16) | static_cast<uint32_t>(offset);
}
constexpr uint8_t AnswerPixel(size_t index) {
    return static_cast<uint8_t>(index * 7 + 1);
}

class AdapterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the adapter with `moduleFolder` as the folder it takes TAVOTH32 from.
    void LoadAdapter(const std::string& moduleFolder);
    void UnloadAdapter();

    template <typename Fn>
    Fn Entry(const char* name) {
        void* proc = kdx_host_get_proc(adapter_, name);
        EXPECT_NE(proc, nullptr) << name;
        return reinterpret_cast<Fn>(proc);
    }

    stub::Log& Log() { return *log_; }
    const stub::Batch& LastBatch() const { return log_->batches.back(); }
    size_t BatchCount() const { return log_->batches.size(); }
    // Hands the buffer over without adding a record (ARROWCUR does exactly that).
    void Flush();
    // GINIT answered with status 0 by the stub; returns the status.
    int16_t Init(int16_t mode = 0);
    std::string MessageLog() const;

    void* adapter_ = nullptr;
    void* stubModule_ = nullptr;
    stub::Log* log_ = nullptr;
    std::array<uint8_t, 8> gdiInfo_{};
    std::string savedModuleDir_;
};

std::string StubFolder();
std::string AdapterPath();

}  // namespace adapter_test

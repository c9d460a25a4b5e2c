// Recordings of the command stream: the file format, its reader and writer,
// and the recorder that taps the generic thunk while a host runs.
//
// A recording is a 32-byte header followed by entries, all little-endian:
//
//   header   0: 8 bytes magic "KDXSTRM\n"   8: uint16 format version
//           10: uint16 header size (32)    12: int32 screen width, 16: height,
//           20: int32 screen bits/pixel    24: int32 window width, 28: height
//   entry    0: uint32 entry length, head included   4: uint16 kind
//            6: uint16 flags   8: uint64 nanoseconds since the recording began
//           16: uint32 CRC-32 of the payload        20: payload
//
// Payloads: a batch (instance, count, bytes, answer-range count, the records
// as the server received them, then the answer ranges: uint16 offset, uint16
// length and the bytes the server wrote there); an open (window, host
// instance, resulting instance); a close (instance, result); a window size.
// docs/stream-format.md describes the format for readers outside the tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kdx::tool::rec {

constexpr char kMagic[8] = {'K', 'D', 'X', 'S', 'T', 'R', 'M', '\n'};
constexpr uint16_t kFormatVersion = 1;

constexpr size_t kHeaderMagic = 0;
constexpr size_t kHeaderVersion = 8;
constexpr size_t kHeaderSizeField = 10;
constexpr size_t kHeaderScreenWidth = 12;
constexpr size_t kHeaderScreenHeight = 16;
constexpr size_t kHeaderScreenBits = 20;
constexpr size_t kHeaderWindowWidth = 24;
constexpr size_t kHeaderWindowHeight = 28;
constexpr size_t kHeaderSize = 32;

constexpr size_t kEntryLength = 0;
constexpr size_t kEntryKind = 4;
constexpr size_t kEntryFlags = 6;
constexpr size_t kEntryTime = 8;
constexpr size_t kEntryCrc = 16;
constexpr size_t kEntryHeadSize = 20;

enum class EntryKind : uint16_t { kBatch = 1, kOpen = 2, kClose = 3, kWindowSize = 4 };

// Entry flags. A batch whose address the thunk layer could not translate was
// never executed: it is kept (count and instance) but has no bytes.
constexpr uint16_t kFlagNotDelivered = 0x0001;

constexpr size_t kBatchInstance = 0;
constexpr size_t kBatchCount = 4;
constexpr size_t kBatchBytes = 8;
constexpr size_t kBatchAnswerRanges = 12;
constexpr size_t kBatchRecords = 16;
constexpr size_t kAnswerRangeHead = 4;  // uint16 offset, uint16 length

constexpr size_t kOpenPayload = 12;   // window, host instance, resulting instance
constexpr size_t kClosePayload = 8;   // instance, result
constexpr size_t kWindowPayload = 8;  // int32 width, int32 height

// No entry of a sound recording comes near this; a larger length is damage.
constexpr uint32_t kMaxEntryLength = 1u << 20;

struct Header {
    uint16_t version = kFormatVersion;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t screenBits = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
};

struct AnswerRange {
    uint16_t offset = 0;  // within the batch's records
    std::vector<uint8_t> bytes;
};

struct Entry {
    EntryKind kind = EntryKind::kBatch;
    uint16_t flags = 0;
    uint64_t timeNs = 0;
    uint64_t fileOffset = 0;       // where the entry starts in the file
    uint32_t instance = 0;         // batch, open (the result), close
    int32_t count = 0;             // batch
    std::vector<uint8_t> records;  // batch, as the server received it
    std::vector<AnswerRange> answers;
    uint32_t window = 0;        // open
    uint32_t hostInstance = 0;  // open
    uint32_t result = 0;        // close
    int32_t width = 0;          // window size
    int32_t height = 0;

    // File offset of the batch's first record byte.
    uint64_t RecordsOffset() const { return fileOffset + kEntryHeadSize + kBatchRecords; }
    // The records as the server left them: the answers written in.
    std::vector<uint8_t> Answered() const;
};

struct Damage {
    uint64_t offset = 0;
    std::string message;
};

struct Recording {
    Header header;
    std::vector<Entry> entries;
    std::optional<Damage> damage;  // the entries before it are sound
};

// Decodes a whole file image; stops at the first damage.
Recording Parse(std::span<const uint8_t> file);
// Reads and decodes a file; a file that cannot be read is damage at offset 0.
Recording Load(const std::string& path);

// Writes a recording entry by entry.
class Writer {
  public:
    // Empty on success.
    std::string Open(const std::string& path);
    void WriteHeader(const Header& header);
    void WriteBatch(uint64_t timeNs, uint32_t instance, int32_t count,
                    std::span<const uint8_t> before, std::span<const uint8_t> after);
    void WriteUndelivered(uint64_t timeNs, uint32_t instance, int32_t count);
    void WriteOpen(uint64_t timeNs, uint32_t window, uint32_t hostInstance, uint32_t instance);
    void WriteClose(uint64_t timeNs, uint32_t instance, uint32_t result);
    void WriteWindowSize(uint64_t timeNs, int32_t width, int32_t height);
    // Closes the file; empty when every write succeeded.
    std::string Close();

  private:
    void WriteEntry(EntryKind kind, uint16_t flags, uint64_t timeNs,
                    std::initializer_list<std::span<const uint8_t>> payload);

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    bool failed_ = false;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> answerBytes_;
};

// The answers of a batch: the ranges where `after` differs from `before`.
// Differences closer than a range head are joined, which keeps ranges few.
std::vector<AnswerRange> DiffAnswers(std::span<const uint8_t> before,
                                     std::span<const uint8_t> after);

}  // namespace kdx::tool::rec

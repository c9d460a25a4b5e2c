/*
 * Prints a decoded recording as text: a header line, a line per entry and, for delivered batches,
 * the records inside. DumpRecording passes the entries to a Dumper in order. For a batch, the
 * Dumper walks the records by their own lengths, cutting the same slice from the bytes sent and
 * from the bytes as answered. Each slice pair is matched to a known layout, whose fields
 * FieldPrinter turns into text, and comparing the pair shows what the server changed. Damage is
 * reported on the error stream after the entries, and decides the exit code.
 */
#include "dump.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "kdx/command_stream.h"

namespace kdx::tool {
namespace {

namespace s = kdx::stream;

constexpr int kExitDamaged = 2;
constexpr size_t kBytesShown = 16;  // of a block, without --raw
constexpr size_t kRawRowBytes = 16;
constexpr double kNsPerSecond = 1e9;

std::string Offset(uint64_t offset) {
    // Room for the prefix, the 16 digits of the largest 64-bit offset and the ending zero. Shorter
    // offsets are padded to six digits: 0x1234 gives @0x001234.
    char text[24];
    std::snprintf(text, sizeof text, "@0x%06llx", static_cast<unsigned long long>(offset));
    return text;
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

void RawLines(std::ostream& out, std::span<const uint8_t> bytes, uint64_t fileOffset,
              const char* label) {
    // 40 bytes give rows of 16, 16 and 8, labelled fileOffset, +16 and +32. An empty span prints
    // nothing.
    for (size_t at = 0; at < bytes.size(); at += kRawRowBytes) {
        const auto row = bytes.subspan(at, std::min(kRawRowBytes, bytes.size() - at));
        out << "      " << label << ' ' << Offset(fileOffset + at) << ' ' << HexBytes(row) << '\n';
    }
}

// One field of a record as "name:type=value"; nothing when the record is too
// short to hold it (the server skips such a record).
class FieldPrinter {
  public:
    FieldPrinter(std::span<const uint8_t> record, bool raw) : r_(record), raw_(raw) {}

    // Must hold before Print or Changed is called for a field, as neither checks fixed-size fields
    // itself. A word at offset 8 needs a record of 10 bytes. The variable-length types only need
    // their start to lie within the record or exactly at its end, where they print as empty.
    bool Fits(const RecordField& f) const {
        switch (f.type) {
            case FieldType::kWord:
                return f.offset + 2 <= r_.size();
            case FieldType::kDword:
            case FieldType::kAddress:
                return f.offset + 4 <= r_.size();
            default:
                return f.offset <= r_.size();
        }
    }

    std::string Print(const RecordField& f) const {
        std::string text = std::string(f.name) + ':' + std::string(FieldTypeName(f.type)) + '=';
        switch (f.type) {
            case FieldType::kWord:
                return text + std::to_string(s::ReadI16(r_.data(), f.offset));
            case FieldType::kDword:
                return text + std::to_string(s::ReadI32(r_.data(), f.offset));
            case FieldType::kAddress: {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%08x", s::ReadU32(r_.data(), f.offset));
                return text + hex;
            }
            case FieldType::kChars:
                return text + Chars(f);
            case FieldType::kBytes:
                return text + Block(r_.subspan(f.offset));
            case FieldType::kPoints:
                return text + Points(f);
            case FieldType::kData:
                return text + Data(f);
        }
        return text;
    }

  private:
    // The characters before the record's last byte, the zero that ends them.
    std::string Chars(const RecordField& f) const {
        std::string text = "\"";
        // The last byte is left out by position. With text from offset 8 in a 12-byte record,
        // bytes 8 to 10 are printed. When the record ends at the offset, end equals the start and
        // the loop does not run.
        const size_t end = r_.size() > f.offset ? r_.size() - 1 : f.offset;
        for (size_t i = f.offset; i < end; ++i) {
            const uint8_t c = r_[i];
            // Quotes and backslashes are escaped so that the closing quote and the \x forms stay
            // unambiguous; a line feed prints as \x0a.
            if (c == '"' || c == '\\') {
                text += '\\';
                text += static_cast<char>(c);
            } else if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02x", c);
                text += esc;
            }
        }
        return text + '"';
    }

    std::string Block(std::span<const uint8_t> bytes) const {
        // The bracketed size is that of the whole block, even when only its first bytes follow.
        std::string text = "[" + std::to_string(bytes.size()) + "]";
        if (raw_ || bytes.size() <= kBytesShown) {
            return text + HexBytes(bytes);
        }
        return text + HexBytes(bytes.first(kBytesShown)) + "...";
    }

    std::string Points(const RecordField& f) const {
        const int16_t count =
            f.countOffset + 2 <= r_.size() ? s::ReadI16(r_.data(), f.countOffset) : int16_t{0};
        // The number of whole points the record has room for. The min keeps the unsigned
        // subtraction from wrapping when the offset lies past the end.
        const size_t fit = (r_.size() - std::min(r_.size(), f.offset)) / s::kDlPolylinePointSize;
        // The count is not relied on: a negative one becomes 0 and a large one is cut to what
        // fits. A count of 5 with room for 3 prints [3], three points and the note below.
        const size_t n = std::min(fit, static_cast<size_t>(std::max<int16_t>(count, 0)));
        std::string text = "[" + std::to_string(n) + "]";
        for (size_t i = 0; i < n; ++i) {
            const size_t at = f.offset + i * s::kDlPolylinePointSize;
            text += (i == 0 ? "" : ";") + std::to_string(s::ReadI16(r_.data(), at)) + ',' +
                    std::to_string(s::ReadI16(r_.data(), at + 2));
        }
        if (size_t(std::max<int16_t>(count, 0)) > fit) {
            text += " (count " + std::to_string(count) + " runs past the record)";
        }
        return text;
    }

    std::string Data(const RecordField& f) const {
        const uint32_t count =
            f.countOffset + 4 <= r_.size() ? s::ReadU32(r_.data(), f.countOffset) : 0;
        const size_t fit = r_.size() - std::min(r_.size(), f.offset);
        // Bounded in the same way. A count of 100 with 40 bytes left prints [40], the first 16
        // bytes unless raw is set, and the note.
        std::string text = Block(r_.subspan(f.offset, std::min<size_t>(fit, count)));
        if (count > fit) {
            text += " (count " + std::to_string(count) + " runs past the record)";
        }
        return text;
    }

    std::span<const uint8_t> r_;
    bool raw_;
};

// Tells whether the server altered a field. Both spans must have the same length and the field
// must fit. Words and dwords compare just their own bytes; variable-length fields compare
// everything up to the record's end, even bytes beyond the field's count.
bool Changed(std::span<const uint8_t> before, std::span<const uint8_t> after,
             const RecordField& f) {
    const size_t size = f.type == FieldType::kWord ? 2 : 4;
    if (f.type != FieldType::kWord && f.type != FieldType::kDword &&
        f.type != FieldType::kAddress) {
        return !std::equal(before.begin() + static_cast<ptrdiff_t>(f.offset), before.end(),
                           after.begin() + static_cast<ptrdiff_t>(f.offset));
    }
    return !std::equal(before.begin() + static_cast<ptrdiff_t>(f.offset),
                       before.begin() + static_cast<ptrdiff_t>(f.offset + size),
                       after.begin() + static_cast<ptrdiff_t>(f.offset));
}

// Keeps references to the options and the stream, so both must outlive it.
class Dumper {
  public:
    Dumper(const DumpOptions& options, std::ostream& out) : options_(options), out_(out) {}

    void Header(const rec::Header& h) {
        out_ << "recording: format " << h.version << ", screen " << h.screenWidth << 'x'
             << h.screenHeight << 'x' << h.screenBits << ", window " << h.windowWidth << 'x'
             << h.windowHeight << '\n';
    }

    void Entry(const rec::Entry& e, size_t batchNumber) {
        char time[32];
        std::snprintf(time, sizeof time, "t=%.6f", static_cast<double>(e.timeNs) / kNsPerSecond);
        out_ << Offset(e.fileOffset) << ' ' << time << ' ';
        switch (e.kind) {
            case rec::EntryKind::kOpen:
                out_ << "open window=" << e.window << " host_instance=" << e.hostInstance
                     << " => instance=" << e.instance << '\n';
                return;
            case rec::EntryKind::kClose:
                out_ << "close instance=" << e.instance << " => result=" << e.result << '\n';
                return;
            case rec::EntryKind::kWindowSize:
                out_ << "window " << e.width << 'x' << e.height << '\n';
                return;
            case rec::EntryKind::kBatch:
                // Only batches go on past the switch; the other kinds have printed their line and
                // returned.
                break;
        }
        out_ << "batch " << batchNumber << " instance=" << e.instance << " count=" << e.count
             << " bytes=" << e.records.size();
        // The records of such a batch are not walked, even if some were stored.
        if (e.flags & rec::kFlagNotDelivered) {
            out_ << " (not delivered: the address did not translate)\n";
            return;
        }
        out_ << " answers=" << e.answers.size() << '\n';
        Records(e);
    }

  private:
    void Records(const rec::Entry& e) {
        // Owns the bytes that the answered spans below point into, so it has to live for the whole
        // walk.
        const std::vector<uint8_t> after = e.Answered();
        const std::span<const uint8_t> before(e.records);
        size_t at = 0;
        int32_t index = 0;
        // Ends at the stated count or at the end of the bytes, whichever comes first; the lines
        // after the loop report a mismatch.
        for (; index < e.count && at < before.size(); ++index) {
            const uint64_t where = e.RecordsOffset() + at;
            // Checked before the length is read, since the length is itself part of the header.
            if (before.size() - at < s::kHeaderSize) {
                out_ << "  " << Offset(where) << " +" << at << " walk stops: " << before.size() - at
                     << " bytes left, less than a record header\n";
                return;
            }
            const int16_t length = s::RecordLength(before.data() + at);
            // Too small a length, zero or negative included, would keep the walk from moving
            // forward, and too large a one would make the slices overrun. With 20 bytes left, a
            // length of 24 stops here.
            if (length < s::kMinRecordLength || size_t(length) > before.size() - at) {
                out_ << "  " << Offset(where) << " +" << at << " code "
                     << s::RecordCode(before.data() + at) << " walk stops: length " << length
                     << (length < s::kMinRecordLength ? " is below 4" : " runs past the batch")
                     << '\n';
                return;
            }
            const auto len = static_cast<size_t>(length);
            // Both slices use the length that was sent, so they stay aligned even if the server
            // overwrote the length in its answer.
            Record(before.subspan(at, len), std::span<const uint8_t>(after).subspan(at, len), where,
                   at);
            at += len;
        }
        // If the bytes run out after three records of a stated five, index is 3 and this prints "3
        // of 5". The other branch covers the opposite case, where the count is met with bytes left
        // over.
        if (index < e.count) {
            out_ << "  the batch ends after " << index << " of " << e.count << " records\n";
        } else if (at < before.size()) {
            out_ << "  " << before.size() - at << " bytes after the last record\n";
        }
    }

    void Record(std::span<const uint8_t> before, std::span<const uint8_t> after, uint64_t where,
                size_t batchOffset) {
        const int16_t code = s::RecordCode(before.data());
        const RecordCode* rc = FindRecordCode(code);
        // Compares table entries by address, so the filter must point at the entry FindRecordCode
        // returns. Unknown codes have a null entry and are dropped as well whenever a filter is
        // set.
        if (options_.only != nullptr && rc != options_.only) {
            return;
        }
        out_ << "  " << Offset(where) << " +" << batchOffset << ' '
             << (rc != nullptr ? std::string(rc->name) : std::string("UNKNOWN")) << '(' << code
             << ") length=" << before.size();
        if (rc == nullptr) {
            out_ << '\n';
            Raw(before, after, where);
            return;
        }
        // Only a remark: the fields that do fit are still printed below.
        if (before.size() < static_cast<size_t>(s::MinimumLength(code))) {
            out_ << " (shorter than its layout: the server skips it)";
        }
        const FieldPrinter in(before, options_.raw);
        const FieldPrinter out(after, options_.raw);
        // Collected aside, so that the sent fields finish their line before the answers start on
        // the next.
        std::string answers;
        for (const RecordField& f : rc->fields) {
            if (!in.Fits(f)) {
                continue;
            }
            if (f.direction != Direction::kOut) {
                out_ << ' ' << in.Print(f);
            }
            // Answer fields are shown after the call, marked when the server
            // left them as they were; an address field when the server wrote
            // its own token there.
            const bool changed = Changed(before, after, f);
            // A field that goes both ways appears on both lines. A plain input field appears here
            // only if it is an address that changed, so a changed input word shows up only in the
            // raw rows.
            if (f.direction != Direction::kIn) {
                answers += ' ' + out.Print(f) + (changed ? "" : "(unchanged)");
            } else if (changed && f.type == FieldType::kAddress) {
                answers += ' ' + out.Print(f);
            }
        }
        out_ << '\n';
        if (!answers.empty()) {
            out_ << "    =>" << answers << '\n';
        }
        Raw(before, after, where);
    }

    void Raw(std::span<const uint8_t> before, std::span<const uint8_t> after, uint64_t where) {
        if (!options_.raw) {
            return;
        }
        RawLines(out_, before, where, "sent");
        // The second set of rows is printed only if something differs. It carries the offsets of
        // the sent record, so the two sets can be compared row by row.
        if (!std::equal(before.begin(), before.end(), after.begin())) {
            RawLines(out_, after, where, "back");
        }
    }

    const DumpOptions& options_;
    std::ostream& out_;
};

}  // namespace

int DumpRecording(const rec::Recording& recording, const std::string& source,
                  const DumpOptions& options, std::ostream& out, std::ostream& err) {
    // Damage that starts inside the header means its values cannot be printed. Damage further on
    // leaves them usable.
    const bool headerRead = !recording.damage || recording.damage->offset >= rec::kHeaderSize;
    Dumper dumper(options, out);
    if (headerRead) {
        dumper.Header(recording.header);
    }
    size_t batches = 0;
    for (const rec::Entry& e : recording.entries) {
        // Only batches advance the number, so the first batch is 1 however many other entries come
        // before it.
        dumper.Entry(e, e.kind == rec::EntryKind::kBatch ? ++batches : batches);
    }
    // Reported after the entries, so whatever was decoded is still shown. The substr drops the
    // leading @, giving "offset 4660 (0x001234)".
    if (recording.damage) {
        err << "kdx: " << source << ": damaged at offset " << recording.damage->offset << " ("
            << Offset(recording.damage->offset).substr(1) << "): " << recording.damage->message
            << '\n';
        return kExitDamaged;
    }
    return 0;
}

}  // namespace kdx::tool

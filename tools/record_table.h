// The names and fields of every record code of the command stream, for the
// tools that decode recordings. Offsets come from kdx/command_stream.h; this
// table only names them, gives their types and says which are answers. Field
// names follow the script language's where a script names them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kdx::tool {

enum class FieldType {
    kWord,     // int16
    kDword,    // int32
    kAddress,  // dword host-address token (non-zero exactly when the address is)
    kChars,    // characters up to the zero byte that ends the record
    kBytes,    // bytes from the offset to the end of the record
    kPoints,   // word x, word y pairs; their number is the word at `countOffset`
    kData,     // bytes; their number is the dword at `countOffset`
};

enum class Direction {
    kIn,     // written by the adapter
    kOut,    // an answer, written by the server
    kInOut,  // written by the adapter and answered in place
};

struct RecordField {
    std::string_view name;
    size_t offset;
    FieldType type;
    Direction direction = Direction::kIn;
    size_t countOffset = 0;  // kPoints, kData
};

struct RecordCode {
    int16_t code;
    std::string_view name;
    std::vector<RecordField> fields;
};

// Every code the stream defines, in rising order.
const std::vector<RecordCode>& RecordCodes();
const RecordCode* FindRecordCode(int16_t code);
// Case-insensitive; also accepts the code's number.
const RecordCode* FindRecordCode(std::string_view name);
std::string_view FieldTypeName(FieldType type);

}  // namespace kdx::tool

// kdx dump: a recording decoded entry by entry and record by record.
#pragma once

#include <ostream>
#include <string>

#include "record_table.h"
#include "recording.h"

namespace kdx::tool {

struct DumpOptions {
    bool raw = false;                  // add the bytes of every record and answer
    const RecordCode* only = nullptr;  // show only records of this code
};

// Prints the recording; a damaged one is printed up to the damage, which is
// reported on `err`. The exit code: 0 sound, 2 damaged.
int DumpRecording(const rec::Recording& recording, const std::string& source,
                  const DumpOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kdx::tool

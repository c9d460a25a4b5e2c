// The store: the chunk list with its end chunk, the work block, compaction,
// commits, walks and flush requests.
#pragma once

#include <cstdint>

#include "dl_state.h"

namespace kdl {

constexpr const char* kOutOfMemory = "KDX_DL: Out of memory!";

// Allocates the end chunk and the work block; false (after the message) when
// either fails, leaving the work block without space.
bool CreateStore();
// Frees every chunk, the end chunk and the work block.
void FreeStore();

// Moves the live records of a block of n bytes to its start, each step read
// from field 12, and writes their summary into the header; the live bytes.
int32_t Compact(uint8_t* records, int32_t n, ChunkHeader& header);

// Commits the work block's n compacted bytes as a new chunk in front of the
// end chunk.
void CommitWork(int32_t n);
// Commits n bytes of the chunk under the update cursor: removes it (n <= 0),
// leaves it (n = its used bytes) or replaces it with a copy; the update
// cursor moves to the chunk after.
void CommitUpdate(int32_t n);

// Puts the read cursor (and for a deletion walk the update cursor) on the
// head; the store's total.
int64_t StartWalk(bool deletion);
// The next chunk becomes current; its used bytes, 0 at the end chunk and
// after it (the current chunk is then none).
int32_t NextChunk();

// Closes every open record, commits the work block and clears the
// delete-resume position.
void RequestFlush();

// The work block starts again empty and in use.
void StartWorkBlock();

}  // namespace kdl

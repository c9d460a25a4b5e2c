// A second thread for large copies to a window: one worker of the platform
// layer, started on first use, runs one part of a job while the calling
// thread runs the other. Copies of a full window convert rows at a rate one
// core cannot raise to the speed of memory; two cores can.
#pragma once

namespace kdx::window {

// One part of a job: part 0 runs on the calling thread, part 1 on the worker.
// The parts must touch disjoint memory (they may share what neither writes).
using SplitTask = void (*)(const void* context, int part);
constexpr int kCallerPart = 0;
constexpr int kWorkerPart = 1;

// Runs task(context, kWorkerPart) on the worker while the calling thread runs
// task(context, kCallerPart), and returns when both are done. One job runs at
// a time; a second caller waits for the first. Where no worker runs (the
// worker could not be started, or the library is being closed), both parts
// run on the calling thread, the caller's part first.
void RunInTwoParts(SplitTask task, const void* context);

// True when the process may run on at least two processors at once: only then
// does a job in two parts finish sooner.
bool SecondProcessorAvailable();

}  // namespace kdx::window

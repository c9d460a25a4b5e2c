// The row worker: one thread, started by the first job, handed one job at a
// time through a condition variable, and joined when the platform library is
// unloaded or the process exits (the static destructor below), so that no
// thread runs the library's code after it is gone.
//
// A process forked while the worker exists has no worker thread in the
// child: the fork handlers hold the call lock across the fork (no job is
// under way) and let the child start a worker of its own.
#include "window/row_worker.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <thread>

namespace kdx::window {
namespace {

constexpr char kThreadName[] = "kdx rows";

class Worker {
  public:
    Worker() : thread_([this] { Loop(); }) {}

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_one();
        thread_.join();
    }

    void Post(SplitTask task, const void* context) {
        {
            std::lock_guard lock(mutex_);
            task_ = task;
            context_ = context;
            pending_ = true;
        }
        posted_.notify_one();
    }

    void WaitUntilDone() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !pending_; });
    }

    // A forked child's copy of this worker has no thread; such records are
    // kept on a list, reachable, since they can be neither used nor freed.
    Worker* olderOrphan = nullptr;

  private:
    void Loop() {
        // Signals meant for the process go to the host's threads, never here.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        pthread_setname_np(pthread_self(), kThreadName);
        std::unique_lock lock(mutex_);
        for (;;) {
            posted_.wait(lock, [this] { return pending_ || stopping_; });
            if (!pending_) {
                return;  // stopping, and no job left
            }
            const SplitTask task = task_;
            const void* const context = context_;
            lock.unlock();
            task(context, kWorkerPart);
            lock.lock();
            pending_ = false;
            done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;  // a job, or the stop
    std::condition_variable done_;    // the job finished
    SplitTask task_ = nullptr;
    const void* context_ = nullptr;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: the thread starts once the members above exist
};

// All of these are changed only with gCallLock held.
std::mutex gCallLock;  // one job at a time, and the worker's start and stop
Worker* gWorker = nullptr;
bool gStartFailed = false;       // the system refused a thread: stay on one
bool gClosed = false;            // the library is being unloaded or the process ends
bool gForkHandlers = false;      // the fork handlers are installed
Worker* gForkOrphans = nullptr;  // the copies of the parents' workers in a forked child

void LockForFork() {
    gCallLock.lock();
}
void UnlockAfterFork() {
    gCallLock.unlock();
}
void ForgetWorkerInChild() {
    // The worker's thread did not come along; its record stays allocated (its
    // thread cannot be joined) and a new worker starts with the next job.
    if (gWorker != nullptr) {
        gWorker->olderOrphan = gForkOrphans;
        gForkOrphans = gWorker;
        gWorker = nullptr;
    }
    gCallLock.unlock();
}

// The worker, started if need be; null when none can run.
Worker* TheWorker() {
    if (gWorker != nullptr || gStartFailed || gClosed) {
        return gWorker;
    }
    if (!gForkHandlers) {
        gForkHandlers = pthread_atfork(LockForFork, UnlockAfterFork, ForgetWorkerInChild) == 0;
        if (!gForkHandlers) {
            gStartFailed = true;  // a fork would leave the child waiting for a missing thread
            return nullptr;
        }
    }
    try {
        gWorker = new Worker;
    } catch (const std::exception&) {
        gStartFailed = true;
    }
    return gWorker;
}

struct StopAtUnload {
    StopAtUnload() = default;
    StopAtUnload(const StopAtUnload&) = delete;
    StopAtUnload& operator=(const StopAtUnload&) = delete;
    ~StopAtUnload() {
        std::lock_guard lock(gCallLock);
        delete gWorker;
        gWorker = nullptr;
        gClosed = true;
    }
};
StopAtUnload gStopAtUnload;

}  // namespace

void RunInTwoParts(SplitTask task, const void* context) {
    std::lock_guard lock(gCallLock);
    Worker* const worker = TheWorker();
    if (worker == nullptr) {
        task(context, kCallerPart);
        task(context, kWorkerPart);
        return;
    }
    worker->Post(task, context);
    task(context, kCallerPart);
    worker->WaitUntilDone();
}

bool SecondProcessorAvailable() {
    static const bool available = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            return CPU_COUNT(&allowed) >= 2;
        }
        return std::thread::hardware_concurrency() >= 2;
    }();
    return available;
}

}  // namespace kdx::window

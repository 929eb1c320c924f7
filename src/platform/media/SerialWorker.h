// SerialWorker.h -- one thread that runs jobs in the order they were posted,
// so that compressing and writing a file overlaps the drawing of the next
// frames. Platform-internal (the capture file and the video export).
//
// At most `waiting` jobs queue up; posting more waits for the thread. Once a
// job fails, the ones after it are dropped and failed() stays true.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class SerialWorker {
public:
    explicit SerialWorker(size_t waiting);
    ~SerialWorker(); // runs what was posted, then ends the thread
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues a job (true: it succeeded); waits while the queue is full.
    void post(std::function<bool()> job);
    // Waits until every posted job has run; false when one failed.
    bool drain();
    // True once a job has failed (without waiting).
    bool failed();

private:
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<bool()>> jobs;
    size_t most;
    bool busy = false, stopping = false, broken = false;
    std::thread thread;
};

} // namespace platform

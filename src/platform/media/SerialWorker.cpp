// SerialWorker.cpp -- the job queue and its thread.
#include "platform/media/SerialWorker.h"

namespace platform {

// Passes jobs from posting threads to a single thread through a bounded queue. One mutex guards
// the queue and its flags, and one condition variable serves all the waits, hence notify_all
// throughout. A failing job sets a lasting flag, which discards queued and later jobs.
SerialWorker::SerialWorker(size_t waiting) : most(waiting ? waiting : 1), thread([this] { run(); }) {}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void SerialWorker::post(std::function<bool()> job)
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return jobs.size() < most; });
    if (broken)
        return;
    jobs.push_back(std::move(job));
    changed.notify_all();
}

bool SerialWorker::drain()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return jobs.empty() && !busy; });
    return !broken;
}

bool SerialWorker::failed()
{
    std::lock_guard<std::mutex> hold(lock);
    return broken;
}

void SerialWorker::run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return !jobs.empty() || stopping; });
        // Stopping alone does not end the loop: queued jobs run first.
        if (jobs.empty())
            return;
        std::function<bool()> job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        // Unlocked during the job so that others can post; busy keeps drain waiting meanwhile.
        hold.unlock();
        const bool ok = job();
        hold.lock();
        busy = false;
        if (!ok) {
            broken = true;
            jobs.clear();
        }
        changed.notify_all();
    }
}

} // namespace platform

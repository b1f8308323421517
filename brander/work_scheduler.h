// Workers over one queue of jobs: how many a piece of work pays for, how
// they are made, how a job is handed over and taken, and how they end. /V's
// images and the pictures of a whole file area are scheduled here alike.
//
// The thread that hands out the jobs wakes one idle worker at a time; each
// worker that takes a job wakes the next while there is work left, so the
// cost of waking is not the handing thread's. A thread that would wait for
// the workers takes a queued job itself instead (TakeQueuedJob).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "program.h"

// The threads that work of `bytes` bytes pays for, the calling thread
// among them: one for each `bytesPerThread` bytes, at least 1 and at most
// `processors` (0: every processor the run may use).
int ThreadsFor(int64_t bytes, int64_t bytesPerThread, int processors = 0);
// `processors`, or with 0 every processor the run may use.
int ProcessorsToUse(int processors);

// The workers and their queue. `lock` also guards whatever the owner shares
// with its workers; `done` is for the owner to wait on.
template <class Job>
struct WorkQueue {
  std::mutex lock;
  std::condition_variable work;  // idle workers wait here
  std::condition_variable done;  // the owner waits here
  std::deque<Job> jobs;
  int idle = 0;         // workers waiting for a job
  bool waking = false;  // one of them has been woken and has not yet looked
  bool stopping = false;
  std::vector<std::thread> workers;
};

// Makes `count` workers, each running worker(owner) until the queue stops.
template <class Job, class Owner>
void StartWorkers(WorkQueue<Job>& queue, int count, void (*worker)(Owner&), Owner& owner) {
  ShareOneHeapAmongThreads();
  for (int t = 0; t < count; ++t) queue.workers.emplace_back(worker, std::ref(owner));
}

// For a worker, with `hold` on the queue's lock: waits for a job and takes
// the first; false once the queue stops. Returns with the lock released
// (and another worker woken when more jobs wait), so the job is done
// without it.
template <class Job>
bool WaitForJob(WorkQueue<Job>& queue, std::unique_lock<std::mutex>& hold, Job& job) {
  while (queue.jobs.empty() && !queue.stopping) {
    ++queue.idle;
    queue.work.wait(hold);
    --queue.idle;
    queue.waking = false;  // whoever was woken has looked
  }
  if (queue.stopping) return false;
  job = queue.jobs.front();
  queue.jobs.pop_front();
  const bool wakeAnother = !queue.jobs.empty() && queue.idle > 0 && !queue.waking;
  if (wakeAnother) queue.waking = true;
  hold.unlock();
  if (wakeAnother) queue.work.notify_one();
  return true;
}

// For the owner, with `hold` on the lock, instead of waiting: takes the
// first queued job, if any, and returns with the lock released; false (the
// lock still held) when the queue is empty.
template <class Job>
bool TakeQueuedJob(WorkQueue<Job>& queue, std::unique_lock<std::mutex>& hold, Job& job) {
  if (queue.jobs.empty()) return false;
  job = queue.jobs.front();
  queue.jobs.pop_front();
  hold.unlock();
  return true;
}

// Hands a job to the workers, waking one when none is on its way.
template <class Job>
void QueueJob(WorkQueue<Job>& queue, const Job& job) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.jobs.push_back(job);
    wake = queue.idle > 0 && !queue.waking;
    if (wake) queue.waking = true;
  }
  if (wake) queue.work.notify_one();
}

// Wakes every worker to find the queue stopping.
template <class Job>
void TellWorkersToStop(WorkQueue<Job>& queue) {
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.stopping = true;
  }
  queue.work.notify_all();
}

// Tells the workers to end once each has finished its job (queued jobs are
// left), without waiting for them: a worker that has been asleep can take
// a long while to wake on a virtual machine, and it needs nothing of this
// thread to end. Each worker must then keep its owner alive for as long as
// it runs (the owner counts its users, and the last one frees it).
template <class Job>
void LetWorkersGo(WorkQueue<Job>& queue) {
  TellWorkersToStop(queue);
  for (std::thread& thread : queue.workers) thread.detach();
  queue.workers.clear();
}

// Ends the workers once each has finished its job (queued jobs are left).
template <class Job>
void StopWorkers(WorkQueue<Job>& queue) {
  TellWorkersToStop(queue);
  for (std::thread& thread : queue.workers) thread.join();
  queue.workers.clear();
}

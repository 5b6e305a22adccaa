// large_threads.cpp - the large path's per-link and per-node loops on
// several threads, the threads they run on, and the layout they work from.
//
// Every range writes only what its own links or nodes own, with the very
// operations, in the very order, of the loop on one thread: the results
// are those of that loop, bit for bit, whatever the thread count.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "hydraulics/large_factor.h"
#include "network/network.h"

namespace queltah {

namespace {

// Microseconds a worker stays awake for a next job.
constexpr int kAwake = 100;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// One call of parallelRanges: its ranges are taken one at a time by the
// caller and by up to `helpers` workers of the pool.
struct Job {
  const std::function<void(int64_t, int64_t)>* fn = nullptr;
  int64_t count = 0, grain = 0, ranges = 0;
  int helpers = 0;                 // workers that may still join
  int active = 0;                  // workers in it now (under the pool's lock)
  std::atomic<int64_t> next{0};    // first range not taken
  std::exception_ptr failure;      // the first exception a range threw (under the lock)

  // Runs ranges until none is left.
  void work() {
    for (int64_t r = next++; r < ranges; r = next++) (*fn)(r * grain, std::min(count, (r + 1) * grain));
  }
};

// Workers kept for the process's life, shared by every project: started
// when a call first asks for them, each waiting for a job with ranges left.
// A job is always finished by its caller if no worker comes, so a worker
// that cannot be started, or a process forked from this one (whose workers
// are gone), only runs the ranges on fewer threads.
class Pool {
 public:
  static Pool& get() {
    // Left to the end of the process: its workers wait in it until then.
    static std::mutex guard;
    static Pool* pool = nullptr;
    std::lock_guard<std::mutex> hold(guard);
    if (pool == nullptr || pool->pid_ != getpid()) pool = new Pool;  // a forked child has no workers
    return *pool;
  }

  void run(Job& job, int threads) {
    job.helpers = static_cast<int>(std::min<int64_t>(threads, job.ranges)) - 1;
    {
      std::lock_guard<std::mutex> guard(lock_);
      grow(job.helpers);
      jobs_.push_back(&job);
      posted_++;
    }
    wake_.notify_all();
    std::exception_ptr mine;
    try {
      job.work();
    } catch (...) {
      mine = std::current_exception();
      job.next = job.ranges;  // no further range starts
    }
    std::unique_lock<std::mutex> guard(lock_);
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    done_.wait(guard, [&] { return job.active == 0; });
    if (!mine) mine = job.failure;
    guard.unlock();
    if (mine) std::rethrow_exception(mine);
  }

 private:
  Pool() : pid_(getpid()) {}

  // Starts workers up to `wanted` (under the lock); fewer if the system
  // has no more threads to give.
  void grow(int wanted) {
    while (workers_ < wanted) {
      try {
        std::thread(&Pool::serve, this).detach();
      } catch (const std::exception&) {
        return;
      }
      workers_++;
    }
  }

  Job* open() {
    for (Job* j : jobs_) {
      if (j->helpers > 0 && j->next < j->ranges) return j;
    }
    return nullptr;
  }

  void serve() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      Job* job = open();
      if (job == nullptr) {
        // A trial posts its loops one after another: wait a little awake
        // for the next one before sleeping.
        const uint64_t seen = posted_;
        guard.unlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAwake);
        while (posted_.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until) {
          for (int i = 0; i < 64; i++) pause();
        }
        guard.lock();
        wake_.wait(guard, [&] { return (job = open()) != nullptr; });
      }
      job->helpers--;
      job->active++;
      guard.unlock();
      try {
        job->work();
      } catch (...) {
        guard.lock();
        if (!job->failure) job->failure = std::current_exception();
        job->next = job->ranges;
        guard.unlock();
      }
      guard.lock();
      if (--job->active == 0) done_.notify_all();
    }
  }

  const pid_t pid_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<Job*> jobs_;
  std::atomic<uint64_t> posted_{0};
  int workers_ = 0;
};

}  // namespace

void parallelRanges(int threads, int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& fn) {
  const int64_t ranges = (count + grain - 1) / grain;
  if (threads <= 1 || ranges <= 1) {
    for (int64_t r = 0; r < ranges; r++) fn(r * grain, std::min(count, (r + 1) * grain));
    return;
  }
  Job job;
  job.fn = &fn;
  job.count = count;
  job.grain = grain;
  job.ranges = ranges;
  Pool::get().run(job, threads);
}

void parallelRangesInOrder(int threads, int64_t count, int64_t grain,
                           const std::function<void(int64_t, int64_t)>& fn,
                           const std::function<void(int64_t, int64_t)>& inOrder) {
  const int64_t ranges = (count + grain - 1) / grain;
  std::vector<std::atomic<uint8_t>> done(ranges);
  std::mutex baton;
  int64_t next = 0;  // the first range inOrder has not had (under the baton)
  const auto catchUp = [&] {
    for (; next < ranges && done[next].load(std::memory_order_acquire); next++) {
      inOrder(next * grain, std::min(count, (next + 1) * grain));
    }
  };
  parallelRanges(threads, count, grain, [&](int64_t lo, int64_t hi) {
    fn(lo, hi);
    done[lo / grain].store(1, std::memory_order_release);
    // A thread that finds the baton taken goes on: its range is left to the
    // holder, or to the caller at the end.
    std::unique_lock<std::mutex> hold(baton, std::try_to_lock);
    if (hold.owns_lock()) catchUp();
  });
  std::lock_guard<std::mutex> hold(baton);
  catchUp();
}

void layOutUpdates(const Project& pr, LargeFactor::Updates& u) {
  const int nodes = pr.nodeCount, links = pr.linkCount;
  u.threads = 1;
  u.incidentStart.assign(nodes + 2, 0);
  for (int k = 1; k <= links; k++) {
    u.incidentStart[pr.links[k].fromNode + 1]++;
    u.incidentStart[pr.links[k].toNode + 1]++;
  }
  for (int i = 1; i <= nodes + 1; i++) u.incidentStart[i] += u.incidentStart[i - 1];
  u.incident.assign(u.incidentStart[nodes + 1], 0);
  std::vector<int32_t> at(u.incidentStart.begin(), u.incidentStart.end() - 1);
  for (int k = 1; k <= links; k++) {
    u.incident[at[pr.links[k].fromNode]++] = 2 * k;
    u.incident[at[pr.links[k].toNode]++] = 2 * k + 1;
  }
  // Links sharing a slot, each to the next one up.
  u.slotNext.assign(links + 1, 0);
  std::vector<int32_t> lastOfSlot(links + 1, 0);
  for (int k = 1; k <= links; k++) {
    const int s = pr.hyd.linkSlot[k];
    if (s < 1 || s > links) return;  // a layout the loops do not know: one thread
    if (lastOfSlot[s] != 0) u.slotNext[lastOfSlot[s]] = k;
    lastOfSlot[s] = k;
  }
  u.storageLinks.clear();
  for (int k = 1; k <= links; k++) {
    if (isStorage(pr, pr.links[k].fromNode) || isStorage(pr, pr.links[k].toNode)) u.storageLinks.push_back(k);
  }
  u.assembled.assign(links + 1, 0);
  u.change.assign(links + 1, 0.0);
  if (links < kParallelLinks || pr.hyd.offDiagonalCount != links) return;
  u.emitterChange.assign(pr.junctionCount + 1, 0.0);
  u.demandGap.assign(pr.junctionCount + 1, 0.0);
  const int asked = pr.threadCount;
  u.threads = asked > 0 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace queltah

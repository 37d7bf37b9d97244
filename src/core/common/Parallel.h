#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bl {

// Threads for work spread over `count` items: one a core, at most 16, never more than items.
inline std::size_t ThreadsFor(std::size_t count) {
    return std::min<std::size_t>(
        {count, std::max(1U, std::thread::hardware_concurrency()), std::size_t{16}});
}

// `work(i)` for every i in [0, count) on several threads, the results in order of i: for many
// small pieces of pure work (each thread takes a run of them at a time). `work` must touch
// nothing the others touch, or only what is thread-safe; its first exception is thrown here.
template <typename Result, typename Work>
std::vector<Result> MapInParallel(std::size_t count, const Work& work) {
    std::vector<Result> results(count);
    const std::size_t threads = ThreadsFor(count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            results[i] = work(i);
        }
        return results;
    }
    const std::size_t run = std::max<std::size_t>(1, count / (threads * 8));
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    const auto worker = [&] {
        for (;;) {
            const std::size_t first = next.fetch_add(run);
            if (first >= count) {
                return;
            }
            try {
                for (std::size_t i = first; i < std::min(count, first + run); ++i) {
                    results[i] = work(i);
                }
            } catch (...) {
                const std::lock_guard<std::mutex> hold(errorLock);
                if (!error) {
                    error = std::current_exception();
                }
                next = count;
                return;
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            pool.emplace_back(worker);
        }
    } catch (...) {
        next = count;  // the threads started finish what they took, then stop
        for (std::thread& thread : pool) {
            thread.join();
        }
        throw;
    }
    worker();
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return results;
}

namespace parallel {

// The state the threads of one InOrder call share: a window of slots that the workers fill
// ahead of the calling thread, which takes each result in turn.
template <typename Result>
class OrderedWindow {
  public:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
    };

    OrderedWindow(std::size_t count, std::size_t window)
        : count_(count), window_(window), slots_(window) {}

    // A worker thread's loop: the next i while the window has room for it, its result (or
    // its exception) into its slot.
    template <typename Work>
    void Serve(const Work& work) {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ++idle_;
                room_.wait(hold,
                           [&] { return stop_ || next_ >= count_ || next_ < taken_ + window_; });
                --idle_;
                if (stop_ || next_ >= count_) {
                    return;
                }
                i = next_++;
            }
            Slot slot;
            try {
                slot.result.emplace(work(i));
            } catch (...) {
                slot.error = std::current_exception();
            }
            bool awaited = false;
            {
                const std::lock_guard<std::mutex> hold(lock_);
                slots_[i % window_] = std::move(slot);
                awaited = i == taken_;  // the result the calling thread waits for
            }
            if (awaited) {
                ready_.notify_one();
            }
        }
    }

    // i's result once it is in, taken out of its slot: the work may go further ahead.
    Slot Take(std::size_t i) {
        Slot slot;
        bool wake = false;
        {
            std::unique_lock<std::mutex> hold(lock_);
            Slot& waiting = slots_[i % window_];
            ready_.wait(hold, [&] { return waiting.result.has_value() || waiting.error; });
            slot = std::move(waiting);
            waiting = Slot{};
            taken_ = i + 1;
            wake = idle_ > 0;
        }
        if (wake) {
            room_.notify_all();
        }
        return slot;
    }

    // The workers stop at their next turn.
    void Stop() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        room_.notify_all();
    }

  private:
    const std::size_t count_;
    const std::size_t window_;
    std::vector<Slot> slots_;
    std::mutex lock_;
    std::condition_variable ready_;  // a result is in its slot
    std::condition_variable room_;   // a slot was taken: the work may go further ahead
    std::size_t next_ = 0;           // the next i to work on
    std::size_t taken_ = 0;          // results handed to `done` so far
    std::size_t idle_ = 0;           // threads waiting for room
    bool stop_ = false;
};

}  // namespace parallel

// Runs `work(i)` for every i in [0, count) on several threads at once and hands each result
// to `done(i, result)` on the calling thread, strictly in the order of i, as a plain loop
// would: whatever `done` writes comes out the same bytes. At most a few results per thread
// wait for their turn (the work ahead stops until `done` has taken them), so that memory
// stays flat however long the list is. `work` must touch nothing the others touch, or only
// what is thread-safe; an exception from `work(i)` is thrown here, at i's turn, once the
// threads have stopped.
template <typename Result, typename Work, typename Done>
void InOrder(std::size_t count, const Work& work, const Done& done) {
    const std::size_t threads = ThreadsFor(count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Result result = work(i);
            done(i, result);
        }
        return;
    }
    // The state the threads share, in memory of its own for each call.
    using Window = parallel::OrderedWindow<Result>;
    const auto shared = std::make_unique<Window>(count, 4 * threads);
    std::vector<std::thread> pool;
    const auto stopAll = [&] {
        shared->Stop();
        for (std::thread& thread : pool) {
            thread.join();
        }
        pool.clear();
    };
    try {
        // Inside: should a thread fail to start, those started are stopped and joined.
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&] { shared->Serve(work); });
        }
        for (std::size_t i = 0; i < count; ++i) {
            typename Window::Slot slot = shared->Take(i);
            if (slot.error) {
                std::rethrow_exception(slot.error);
            }
            done(i, *slot.result);
        }
    } catch (...) {
        stopAll();
        throw;
    }
    stopAll();
}

}  // namespace bl

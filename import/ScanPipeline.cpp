/*
 * Walks a folder on one thread, works each file on reader threads, and delivers every entry back
 * on the calling thread in walk order. All threads share one TState, a local of Run guarded by one
 * mutex and one condition variable. The walker appends chunks to a bounded deque. Readers claim
 * chunks by sequence number, work them unlocked and mark them Done. The caller pops the front only
 * once it is Done, delivers its items, then hands the chunk back to the reader that worked it so
 * that reader frees it. Stop and finish set Stopped and wake everyone, and finish joins every
 * thread before the state goes away.
 */
#include "import/ScanPipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "import/FILEFIND.h"

namespace pinlore {

// Only a string that is wholly a number counts, so "8" gives 8 while "8x", "" and "0" fall
// through. The fallback is the core count capped at 64, and 1 when the system reports 0 cores.
int ScanThreadCount() {
    if (const char* text = std::getenv("PINLORE_THREADS")) {
        char* end = nullptr;
        long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1 && n <= 64) return static_cast<int>(n);
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

namespace {

// Entries travel in chunks, so that the threads meet once a chunk and not
// once a file; a few chunks may be walked ahead of the one the caller takes
// next, which bounds the memory (and the open temporary files) a scan holds.
constexpr std::size_t kChunk = 64;
// push waits while the deque holds 4 chunks, so at most 4 × 64 = 256 entries sit between walk and
// delivery. The chunk the walker is filling and the one being delivered come on top of that.
constexpr std::size_t kChunksAhead = 4;

// Queued when pushed, Working once a reader claims it, Done once all its items were worked; the
// caller pops only a Done front.
enum class TSlot : unsigned char { Queued, Working, Done };

struct TChunk {
    std::vector<std::unique_ptr<TScanItem>> Items;
    TSlot State = TSlot::Queued;
    std::size_t Reader = 0;  // the thread that read it
};

}  // namespace

struct TScanPipeline::TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    // Chunks from First on, in walk order; the front is the next delivered.
    std::deque<std::unique_ptr<TChunk>> Chunks;
    std::size_t First = 0;     // sequence number of Chunks.front()
    std::size_t NextWork = 0;  // first sequence number no worker took yet
    bool WalkDone = false;
    // Delivered chunks, by the thread that read them: what a thread read it
    // also frees (the next time it takes a chunk), so that no thread frees
    // another's memory, which the allocator makes costly.
    std::vector<std::vector<std::unique_ptr<TChunk>>> Spent;
    // Atomic because readers and the caller test it between items without holding the mutex.
    std::atomic<bool> Stopped{false};
    std::exception_ptr WalkFailure;

    TChunk& At(std::size_t seq) { return *Chunks[seq - First]; }
    std::size_t End() const { return First + Chunks.size(); }
};

// Does nothing when no run is going. Otherwise it wakes a blocked push, idle readers and the
// waiting caller so each sees the flag.
void TScanPipeline::Stop() {
    if (!State_) return;
    State_->Stopped = true;
    State_->Changed.notify_all();
}

void TScanPipeline::Run(const std::string& dir, const std::string& mask, int threads) {
    // State_ points at this local only while Run lasts; finish resets it before the local is
    // destroyed.
    TState state;
    State_ = &state;
    Running_ = true;
    // The pass the windows installed, run here on the calling thread.
    TProcessMessages pass = SetProcessMessages({});
    SetProcessMessages(pass);

    // Returns false when stopped while waiting for room, so the walker can disable its finder and
    // end the walk.
    auto push = [&state](std::unique_ptr<TChunk> chunk) {
        std::unique_lock<std::mutex> lock(state.Mutex);
        state.Changed.wait(lock, [&] { return state.Stopped || state.Chunks.size() < kChunksAhead; });
        if (state.Stopped) return false;
        state.Chunks.push_back(std::move(chunk));
        lock.unlock();
        state.Changed.notify_all();
        return true;
    };

    std::vector<std::thread> pool;
    // Runs on both the normal and the throwing exit. Setting Stopped releases every wait, so the
    // joins cannot hang, and all threads end before the state they capture goes out of scope.
    auto finish = [&] {
        state.Stopped = true;
        state.Changed.notify_all();
        for (auto& t : pool)
            if (t.joinable()) t.join();
        State_ = nullptr;
        Running_ = false;
    };

    try {
        pool.emplace_back([&] {
            try {
                auto chunk = std::make_unique<TChunk>();
                TFileFind finder;
                finder.ProcessMessages = [] {};  // the calling thread passes, not this one
                auto found = [&](TFileFind& f, bool leftover, bool tooLong = false, bool unreadableDir = false) {
                    auto item = std::make_unique<TScanItem>();
                    item->Path = f.FoundPath();
                    item->Dir = f.FoundDir();
                    item->NameAt = f.FoundNameAt();
                    item->Leftover = leftover;
                    item->TooLong = tooLong;
                    item->UnreadableDir = unreadableDir;
                    if (unreadableDir) item->DirError = f.FoundError();
                    chunk->Items.push_back(std::move(item));
                    // A full chunk is swapped for a fresh one and pushed. For example, 130 files
                    // become chunks of 64, 64 and then a last chunk of 2.
                    if (chunk->Items.size() < kChunk) return;
                    if (!push(std::exchange(chunk, std::make_unique<TChunk>()))) f.SetEnabled(false);
                };
                finder.OnFoundFile = [&](TFileFind& f) { found(f, false); };
                finder.OnFoundLeftover = [&](TFileFind& f) { found(f, true); };
                finder.OnPathTooLong = [&](TFileFind& f) { found(f, false, true); };
                finder.OnUnreadableDir = [&](TFileFind& f) { found(f, false, false, true); };
                finder.SetSearch(mask);
                finder.SetStartPath(dir);
                finder.Filter = Filter;
                finder.SetEnabled(true);
                if (!chunk->Items.empty()) push(std::move(chunk));
            } catch (...) {
                std::lock_guard<std::mutex> lock(state.Mutex);
                state.WalkFailure = std::current_exception();
            }
            {
                // Set after a failure too, so readers and the caller stop waiting for more chunks.
                std::lock_guard<std::mutex> lock(state.Mutex);
                state.WalkDone = true;
            }
            state.Changed.notify_all();
        });
        // At least one reader, even when threads is 0 or negative.
        const std::size_t readers = static_cast<std::size_t>(std::max(threads, 1));
        state.Spent.resize(readers);
        for (std::size_t reader = 0; reader < readers; ++reader) {
            pool.emplace_back([&, reader] {
                std::unique_lock<std::mutex> lock(state.Mutex);
                for (;;) {
                    // Spent chunks are freed with the lock released, on the thread that read them.
                    if (!state.Spent[reader].empty()) {
                        auto spent = std::move(state.Spent[reader]);
                        state.Spent[reader].clear();
                        lock.unlock();
                        spent.clear();
                        lock.lock();
                        continue;
                    }
                    state.Changed.wait(lock, [&] {
                        if (state.Stopped || !state.Spent[reader].empty()) return true;
                        // Keeps NextWork from pointing before the deque's front, so At never
                        // indexes below zero.
                        if (state.NextWork < state.First) state.NextWork = state.First;
                        return state.NextWork < state.End() || state.WalkDone;
                    });
                    if (state.Stopped) return;
                    if (!state.Spent[reader].empty()) continue;
                    // Nothing left to claim and the walk is over, so this reader ends.
                    if (state.NextWork >= state.End()) return;
                    // The deque holds unique_ptrs, so the chunk itself never moves while the deque
                    // grows.
                    TChunk* chunk = &state.At(state.NextWork++);  // stays put: only the caller pops, once Done
                    chunk->State = TSlot::Working;
                    chunk->Reader = reader;
                    lock.unlock();
                    // Items are worked unlocked. Leftovers, too-long paths and unreadable folders
                    // are skipped, and a Work exception is stored on its item instead of ending
                    // the thread.
                    for (auto& item : chunk->Items) {
                        if (state.Stopped) break;
                        if (item->Leftover || item->TooLong || item->UnreadableDir) continue;
                        try {
                            if (Work) Work(*item);
                        } catch (...) {
                            item->Failure = std::current_exception();
                        }
                    }
                    lock.lock();
                    chunk->State = TSlot::Done;
                    state.Changed.notify_all();
                }
            });
        }

        // Starting an hour back makes the first passIfDue run the pass at once.
        auto lastPass = std::chrono::steady_clock::now() - std::chrono::hours(1);
        auto passIfDue = [&] {
            // Runs the pass at most once per kProcessMessagesInterval, and never when none was
            // installed.
            if (!pass || std::chrono::steady_clock::now() - lastPass < TFileFind::kProcessMessagesInterval) return;
            lastPass = std::chrono::steady_clock::now();
            pass();
        };
        for (;;) {
            passIfDue();
            std::unique_ptr<TChunk> chunk;
            {
                std::unique_lock<std::mutex> lock(state.Mutex);
                auto ready = [&] {
                    return state.Stopped || (!state.Chunks.empty() && state.Chunks.front()->State == TSlot::Done) ||
                           (state.Chunks.empty() && state.WalkDone);
                };
                // With a pass, the wait times out each interval, so the pass keeps running even
                // while nothing arrives.
                if (pass)
                    state.Changed.wait_for(lock, TFileFind::kProcessMessagesInterval, ready);
                else
                    state.Changed.wait(lock, ready);
                if (state.Stopped) break;
                // Reached only once every chunk is delivered, so a walk failure surfaces after all
                // entries found before it.
                if (state.Chunks.empty() && state.WalkDone) {
                    if (state.WalkFailure) std::rethrow_exception(state.WalkFailure);
                    break;
                }
                // Woken by a timeout, or before the front chunk is Done, so the loop waits again.
                if (state.Chunks.empty() || state.Chunks.front()->State != TSlot::Done) continue;
                chunk = std::move(state.Chunks.front());
                state.Chunks.pop_front();
                ++state.First;
            }
            // Popping frees a slot, which wakes a walker blocked in push.
            state.Changed.notify_all();
            for (auto& item : chunk->Items) {
                if (state.Stopped) break;
                passIfDue();
                if (state.Stopped) break;
                // A reader's failure is raised on the calling thread at its place in walk order;
                // the outer catch then runs finish.
                if (item->Failure) std::rethrow_exception(item->Failure);
                if (Deliver) Deliver(*item);
            }
            if (state.Stopped) break;
            {
                std::lock_guard<std::mutex> lock(state.Mutex);
                // The chunk goes back to its reader's Spent list, and that reader frees it the
                // next time it looks for work.
                state.Spent[chunk->Reader].push_back(std::move(chunk));
            }
            state.Changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace pinlore

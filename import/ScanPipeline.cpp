#include "import/ScanPipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "import/FILEFIND.h"

namespace pinlore {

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

// How many entries may be walked ahead of the one the caller takes next: it
// bounds the memory (and the open temporary files) a scan holds.
constexpr std::size_t kWindow = 128;

enum class TSlot : unsigned char { Queued, Working, Done };

}  // namespace

struct TScanPipeline::TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    // Entries from First on, in walk order; the front is the next delivered.
    std::deque<std::unique_ptr<TScanItem>> Items;
    std::deque<TSlot> Slots;
    std::size_t First = 0;       // sequence number of Items.front()
    std::size_t NextWork = 0;    // first sequence number no worker took yet
    bool WalkDone = false;
    std::atomic<bool> Stopped{false};
    std::exception_ptr WalkFailure;

    TScanItem& At(std::size_t seq) { return *Items[seq - First]; }
    TSlot& SlotOf(std::size_t seq) { return Slots[seq - First]; }
    std::size_t End() const { return First + Items.size(); }
};

void TScanPipeline::Stop() {
    if (!State_) return;
    State_->Stopped = true;
    State_->Changed.notify_all();
}

void TScanPipeline::Run(const std::string& dir, const std::string& mask, int threads) {
    TState state;
    State_ = &state;
    Running_ = true;
    // The pass the windows installed, run here on the calling thread.
    TProcessMessages pass = SetProcessMessages({});
    SetProcessMessages(pass);

    auto push = [&state](std::unique_ptr<TScanItem> item, bool leftover) {
        std::unique_lock<std::mutex> lock(state.Mutex);
        state.Changed.wait(lock, [&] { return state.Stopped || state.Items.size() < kWindow; });
        if (state.Stopped) return false;
        state.Items.push_back(std::move(item));
        // A leftover needs no worker: it is ready as it is.
        state.Slots.push_back(leftover ? TSlot::Done : TSlot::Queued);
        lock.unlock();
        state.Changed.notify_all();
        return true;
    };

    std::vector<std::thread> pool;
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
                TFileFind finder;
                finder.ProcessMessages = [] {};  // the calling thread passes, not this one
                auto found = [&](TFileFind& f, bool leftover) {
                    auto item = std::make_unique<TScanItem>();
                    item->Path = f.FoundPath();
                    item->Leftover = leftover;
                    if (!push(std::move(item), leftover)) f.SetEnabled(false);
                };
                finder.OnFoundFile = [&](TFileFind& f) { found(f, false); };
                finder.OnFoundLeftover = [&](TFileFind& f) { found(f, true); };
                finder.SetSearch(mask);
                finder.SetStartPath(dir);
                finder.SetEnabled(true);
            } catch (...) {
                std::lock_guard<std::mutex> lock(state.Mutex);
                state.WalkFailure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(state.Mutex);
                state.WalkDone = true;
            }
            state.Changed.notify_all();
        });
        for (int i = 0; i < std::max(threads, 1); ++i) {
            pool.emplace_back([&] {
                std::unique_lock<std::mutex> lock(state.Mutex);
                for (;;) {
                    state.Changed.wait(lock, [&] {
                        if (state.Stopped) return true;
                        if (state.NextWork < state.First) state.NextWork = state.First;
                        while (state.NextWork < state.End() && state.SlotOf(state.NextWork) != TSlot::Queued)
                            ++state.NextWork;
                        return state.NextWork < state.End() || state.WalkDone;
                    });
                    if (state.Stopped || state.NextWork >= state.End()) return;
                    std::size_t seq = state.NextWork++;
                    state.SlotOf(seq) = TSlot::Working;
                    TScanItem* item = &state.At(seq);  // stays put: only the caller pops, once Done
                    lock.unlock();
                    try {
                        if (Work) Work(*item);
                    } catch (...) {
                        item->Failure = std::current_exception();
                    }
                    lock.lock();
                    state.SlotOf(seq) = TSlot::Done;
                    state.Changed.notify_all();
                }
            });
        }

        auto lastPass = std::chrono::steady_clock::now() - std::chrono::hours(1);
        for (;;) {
            if (pass && std::chrono::steady_clock::now() - lastPass >= TFileFind::kProcessMessagesInterval) {
                lastPass = std::chrono::steady_clock::now();
                pass();
            }
            std::unique_ptr<TScanItem> item;
            {
                std::unique_lock<std::mutex> lock(state.Mutex);
                auto ready = [&] {
                    return state.Stopped || (!state.Items.empty() && state.Slots.front() == TSlot::Done) ||
                           (state.Items.empty() && state.WalkDone);
                };
                if (pass)
                    state.Changed.wait_for(lock, TFileFind::kProcessMessagesInterval, ready);
                else
                    state.Changed.wait(lock, ready);
                if (state.Stopped) break;
                if (state.Items.empty() && state.WalkDone) {
                    if (state.WalkFailure) std::rethrow_exception(state.WalkFailure);
                    break;
                }
                if (state.Items.empty() || state.Slots.front() != TSlot::Done) continue;
                item = std::move(state.Items.front());
                state.Items.pop_front();
                state.Slots.pop_front();
                ++state.First;
            }
            state.Changed.notify_all();
            if (item->Failure) std::rethrow_exception(item->Failure);
            if (Deliver) Deliver(*item);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace pinlore

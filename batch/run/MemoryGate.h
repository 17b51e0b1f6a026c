// The run's memory budget: pages take their share before they are decoded and give it back
// when they are written or dropped, so that the pages being worked on never hold more than the
// budget together.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace marvane {

/// Half of the machine's physical memory, or 1 GiB when the system does not say.
uint64_t DefaultMaxMemory();

/// A size for people to read: "512.0 MiB", "4.5 GiB", "800 bytes".
std::string MemorySizeText(uint64_t bytes);

/// What is said of a page (index from 0) that needs more memory than the run may hold at all.
std::string MemoryRefusal(int32_t page, uint64_t bytes, uint64_t limit);

/// Tells the C library to give the memory it keeps free back to the system (where it can).
void ReturnFreeMemory();

/// Has the C library give the free end of each thread's heap back to the system as soon as it
/// is freed, rather than keep it for the next page: what those heaps keep cannot be handed back
/// later (ReturnFreeMemory reaches only the main heap's end), so a run whose threads' heaps could
/// together keep more than its budget lets them shrink, and keeps no page's blocks for the next.
void LetThreadHeapsShrink();

/// Counts the bytes that pages hold against a limit.
///
/// Shares must be taken in the order the pages are written (the run takes them in list order):
/// whoever waits then waits only for pages before it, which never wait for it, so the page the
/// output waits for always gets its share.
///
/// The memory pages give back is not always given back to the system: the C library keeps
/// freed blocks (on each thread's own heap) for the blocks asked for next. The process then
/// holds what the pages hold plus what they gave back since. Whenever the two together could
/// pass the limit, a share is taken only after the C library has been told to give its free
/// memory back, so that the whole process stays within the limit plus its fixed base.
class MemoryGate {
public:
    /// returnFree hands the C library's free memory back to the system.
    explicit MemoryGate(uint64_t limit, std::function<void()> returnFree = ReturnFreeMemory)
        : limit_(limit), returnFree_(std::move(returnFree)) {}
    ~MemoryGate();
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    uint64_t Limit() const { return limit_; }

    /// Waits until bytes fit beside what is held, and holds them. bytes must not exceed the
    /// limit.
    void Take(uint64_t bytes);
    /// Gives back bytes taken before.
    void Give(uint64_t bytes);

    /// Takes bytes at once, out of order, for a page further down the list than pages that
    /// have not taken their shares yet, when that keeps every one of those able to take its
    /// own: need is the most any of them takes. False when the bytes do not fit beside what is
    /// held, or beside need and the shares taken ahead so far. Such a share counts as taken
    /// ahead until Reached.
    bool TakeAhead(uint64_t bytes, uint64_t need);
    /// Every page before one whose share of bytes was taken ahead has taken its own.
    void Reached(uint64_t bytes);

private:
    // Has the C library give its free memory back when what was given back since it last did
    // could pass the limit beside what is held now; true when it should (outside the lock).
    bool MustReturnFree();

    const uint64_t limit_;
    std::mutex lock_;
    std::condition_variable released_;
    uint64_t held_ = 0;
    uint64_t given_ = 0;  ///< given back since the C library last gave its free memory back
    uint64_t ahead_ = 0;  ///< held for pages whose shares were taken ahead, until reached
    const std::function<void()> returnFree_;
};

/// A share taken from a gate, given back when it ends.
class MemoryShare {
public:
    MemoryShare() = default;
    MemoryShare(MemoryGate& gate, uint64_t bytes) : gate_(&gate), bytes_(bytes) {
        gate.Take(bytes);
    }
    /// A share taken ahead (MemoryGate::TakeAhead); empty when it could not be.
    static MemoryShare Ahead(MemoryGate& gate, uint64_t bytes, uint64_t need) {
        MemoryShare share;
        if (gate.TakeAhead(bytes, need)) {
            share.gate_ = &gate;
            share.bytes_ = bytes;
        }
        return share;
    }
    bool Held() const { return gate_ != nullptr; }
    ~MemoryShare() { Release(); }
    MemoryShare(const MemoryShare&) = delete;
    MemoryShare& operator=(const MemoryShare&) = delete;
    MemoryShare(MemoryShare&& other) noexcept : gate_(other.gate_), bytes_(other.bytes_) {
        other.gate_ = nullptr;
    }
    MemoryShare& operator=(MemoryShare&& other) noexcept {
        if (this != &other) {
            Release();
            gate_ = other.gate_;
            bytes_ = other.bytes_;
            other.gate_ = nullptr;
        }
        return *this;
    }

    /// Keeps only bytes of the share (when that is less than it holds) and gives the rest back:
    /// for a page that holds less once it is prepared than while it was being prepared.
    void Keep(uint64_t bytes) {
        if (!gate_ || bytes >= bytes_) return;
        gate_->Give(bytes_ - bytes);
        bytes_ = bytes;
    }

    void Release() {
        if (gate_) gate_->Give(bytes_);
        gate_ = nullptr;
    }

private:
    MemoryGate* gate_ = nullptr;
    uint64_t bytes_ = 0;
};

}  // namespace marvane

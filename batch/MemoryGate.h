// The run's memory budget: pages take their share before they are decoded and give it back
// when they are written or dropped, so that the pages being worked on never hold more than the
// budget together.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace marvane {

/// Half of the machine's physical memory, or 1 GiB when the system does not say.
uint64_t DefaultMaxMemory();

/// A size for people to read: "512.0 MiB", "4.5 GiB", "800 bytes".
std::string MemorySizeText(uint64_t bytes);

/// Counts the bytes that pages hold against a limit.
///
/// Shares must be taken in the order the pages are written (the run takes them in list order):
/// whoever waits then waits only for pages before it, which never wait for it, so the page the
/// output waits for always gets its share.
class MemoryGate {
public:
    explicit MemoryGate(uint64_t limit) : limit_(limit) {}
    ~MemoryGate();
    MemoryGate(const MemoryGate&) = delete;
    MemoryGate& operator=(const MemoryGate&) = delete;

    uint64_t Limit() const { return limit_; }

    /// Waits until bytes fit beside what is held, and holds them. bytes must not exceed the
    /// limit.
    void Take(uint64_t bytes);
    /// Gives back bytes taken before.
    void Give(uint64_t bytes);

private:
    const uint64_t limit_;
    std::mutex lock_;
    std::condition_variable released_;
    uint64_t held_ = 0;
};

/// A share taken from a gate, given back when it ends.
class MemoryShare {
public:
    MemoryShare() = default;
    MemoryShare(MemoryGate& gate, uint64_t bytes) : gate_(&gate), bytes_(bytes) {
        gate.Take(bytes);
    }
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

    void Release() {
        if (gate_) gate_->Give(bytes_);
        gate_ = nullptr;
    }

private:
    MemoryGate* gate_ = nullptr;
    uint64_t bytes_ = 0;
};

}  // namespace marvane

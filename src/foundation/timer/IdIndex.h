#pragma once
// The scheduler's map from id to event. Ids are handed out in order and most events end
// soon, so recent ids sit in a direct-mapped window (id modulo its size): scheduling
// writes the next slot, and a lookup is one read. An event that outlives the window is
// moved to a hash map when a newer id needs its slot.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OpenHashMap.h"

namespace zolkavra {

template <class V>
class IdIndex {
    struct Mix {
        std::uint64_t operator()(std::uint32_t id) const {
            std::uint64_t h = id;
            h ^= h >> 33;
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 33;
            h *= 0xc4ceb9fe1a85ec53ULL;
            return h ^ (h >> 33);
        }
    };

public:
    // window: a power of two; expected: the long-lived entries to make room for.
    IdIndex(std::size_t window, std::size_t expected) : window_(window), mask_(window - 1), old_(expected) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    V find(std::uint32_t id) const {
        if (id == 0 || window_.empty()) return V{};
        const Slot& s = window_[id & mask_];
        if (s.id == id) return s.value;
        if (id > maxMoved_ || old_.empty()) return V{};
        const V* p = old_.find(id);
        return p ? *p : V{};
    }

    // id is not in the index.
    void insert(std::uint32_t id, V value) {
        Slot& s = window_[id & mask_];
        if (s.id != 0) {
            old_[s.id] = s.value;
            maxMoved_ = std::max(maxMoved_, s.id);
        }
        s = {id, value};
        ++size_;
    }

    bool erase(std::uint32_t id) {
        if (id == 0 || window_.empty()) return false;
        Slot& s = window_[id & mask_];
        if (s.id == id) {
            s = Slot{};
            --size_;
            return true;
        }
        if (id <= maxMoved_ && old_.erase(id)) {
            --size_;
            return true;
        }
        return false;
    }

    void clear() {
        std::fill(window_.begin(), window_.end(), Slot{});
        old_.clear();
        maxMoved_ = 0;
        size_ = 0;
    }
    void release() {
        std::vector<Slot>().swap(window_);
        old_.release();
        maxMoved_ = 0;
        size_ = 0;
    }

    template <class F>
    void forEach(F&& f) const {
        for (const auto& s : window_)
            if (s.id != 0) f(s.id, s.value);
        old_.forEach(f);
    }

private:
    struct Slot {
        std::uint32_t id = 0;
        V value{};
    };

    std::vector<Slot> window_;
    std::size_t mask_;
    OpenHashMap<std::uint32_t, V, Mix> old_;
    std::uint32_t maxMoved_ = 0;  // no id above it was ever moved out of the window
    std::size_t size_ = 0;
};

}  // namespace zolkavra

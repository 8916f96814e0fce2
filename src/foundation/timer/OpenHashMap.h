#pragma once
// A small open-addressing hash map (linear probing, backward-shift deletion) for the
// scheduler's indexes: its slots live in one array, so inserting and erasing never
// touch the heap until the map outgrows its capacity.
// K{} marks an empty slot and is never stored; V is a small trivially copyable value.
// Hash must spread its low bits well (the slot is the hash's low bits).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace zolkavra {

template <class K, class V, class Hash, class Eq = std::equal_to<K>>
class OpenHashMap {
    static_assert(std::is_trivially_copyable_v<V>);

public:
    struct Slot {
        K key{};
        V value{};
    };

    explicit OpenHashMap(std::size_t expected = 16) { reserve(expected); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Room for n entries without growing.
    void reserve(std::size_t n) {
        std::size_t want = std::bit_ceil(n * 2 < 8 ? std::size_t{8} : n * 2);
        if (want > slots_.size()) rehash(want);
    }

    V* find(const K& k) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = home(k);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (Eq{}(s.key, k)) return &s.value;
            if (empty(s.key)) return nullptr;
        }
    }
    const V* find(const K& k) const { return const_cast<OpenHashMap*>(this)->find(k); }

    // The value of k, made as V{} when absent.
    V& operator[](const K& k) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        std::size_t i = home(k);
        for (;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (Eq{}(s.key, k)) return s.value;
            if (empty(s.key)) break;
        }
        slots_[i].key = k;
        slots_[i].value = V{};
        ++size_;
        return slots_[i].value;
    }

    bool erase(const K& k) {
        if (slots_.empty()) return false;
        std::size_t i = home(k);
        for (;; i = (i + 1) & mask_) {
            if (Eq{}(slots_[i].key, k)) break;
            if (empty(slots_[i].key)) return false;
        }
        // Shift later members of the cluster back so that no probe chain breaks.
        for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            if (empty(slots_[j].key)) break;
            std::size_t h = home(slots_[j].key);
            // Move j into the hole at i when its home is not in (i, j] cyclically.
            bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = Slot{};
        --size_;
        return true;
    }

    // Empties the map and keeps its capacity.
    void clear() {
        for (auto& s : slots_) s = Slot{};
        size_ = 0;
    }
    // Empties the map and gives its memory back.
    void release() {
        std::vector<Slot>().swap(slots_);
        mask_ = 0;
        size_ = 0;
    }

    template <class F>
    void forEach(F&& f) const {
        for (const auto& s : slots_)
            if (!(empty(s.key))) f(s.key, s.value);
    }

private:
    static bool empty(const K& k) { return Eq{}(k, K{}); }
    std::size_t home(const K& k) const { return static_cast<std::size_t>(Hash{}(k)) & mask_; }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        size_ = 0;
        for (const auto& s : old)
            if (!(empty(s.key))) (*this)[s.key] = s.value;
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace zolkavra

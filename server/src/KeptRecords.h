#pragma once
// The newest records a route received, kept in memory for the tests to read back (the
// oldest go first past the limit); safe to read while requests come in.
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace zolkavra::server {

template <class T>
class KeptRecords {
public:
    explicit KeptRecords(std::size_t limit) : limit_(limit) {}

    void add(T record) {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(record));
        if (records_.size() > limit_) records_.pop_front();
    }
    // Oldest first; a copy.
    std::vector<T> all() const {
        std::lock_guard lock(mutex_);
        return {records_.begin(), records_.end()};
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::deque<T> records_;
};

}  // namespace zolkavra::server

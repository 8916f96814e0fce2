/*
 * Fills a record through slot(), which works in one of two modes. While index_ is empty, keys go
 * straight into the record; once a call finds 32 there, the pairs move to items_ and are looked up
 * by hash. finish() moves them back, so the record must not be read before it.
 */
#include "platform/core/RecordBuilder.h"

#include <functional>

namespace zolkavra::platform {

namespace {

// The ordered record is a vector of pairs underneath; reaching that vector allows appending
// without another key scan.
Value::object_t::Container& pairsOf(Value& record) {
    return static_cast<Value::object_t::Container&>(record.get_ref<Value::object_t&>());
}

}  // namespace

RecordBuilder::RecordBuilder(Value& record) : record_(&record) {
    if (!record.is_object() || !record.empty()) record = Value::object();
}

Value& RecordBuilder::slot(std::string key) {
    if (index_.empty()) {
        // A small record is filled in place, as the library's reader does.
        auto& pairs = pairsOf(*record_);
        if (pairs.size() < INDEX_FROM) {
            for (auto& pair : pairs)
                if (pair.first == key) return pair.second;
            pairs.emplace_back(std::move(key), nullptr);
            return pairs.back().second;
        }
        // 32 pairs start with an index of 128 entries, a quarter full.
        items_.reserve(4 * INDEX_FROM);
        for (auto& pair : pairs) items_.emplace_back(pair.first, std::move(pair.second));
        pairs.clear();
        reindex(4 * INDEX_FROM);
    }
    const std::size_t hash = std::hash<std::string>{}(key);
    const std::size_t mask = index_.size() - 1;
    // Walks on from the hash's own entry to the key or a free entry; it ends because at least half
    // the entries stay free.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Entry& e = index_[i];
        if (!e.item) {
            e = {items_.size() + 1, hash};
            items_.emplace_back(std::move(key), nullptr);
            // The 65th key makes 130 > 128, so the index doubles to 256.
            if (2 * items_.size() > index_.size()) reindex(2 * index_.size());
            return items_.back().second;
        }
        if (e.hash == hash && items_[e.item - 1].first == key) return items_[e.item - 1].second;
    }
}

// entries must be a power of two, since the mask stands in for a remainder. Growing reuses the
// stored hashes and needs no key.
void RecordBuilder::reindex(std::size_t entries) {
    std::vector<Entry> old;
    if (index_.empty()) {
        for (std::size_t n = 0; n < items_.size(); ++n) old.push_back({n + 1, std::hash<std::string>{}(items_[n].first)});
    } else {
        old.swap(index_);
    }
    index_.assign(entries, Entry{});
    const std::size_t mask = entries - 1;
    for (const Entry& e : old) {
        if (!e.item) continue;
        std::size_t i = e.hash & mask;
        while (index_[i].item) i = (i + 1) & mask;
        index_[i] = e;
    }
}

void RecordBuilder::finish() {
    if (items_.empty()) return;
    // The record's pairs have const keys: built once here, from moved texts.
    auto& pairs = pairsOf(*record_);
    pairs.reserve(pairs.size() + items_.size());
    for (auto& [key, value] : items_) pairs.emplace_back(std::move(key), std::move(value));
    items_.clear();
    index_.clear();
}

}  // namespace zolkavra::platform

#pragma once
// Fills a new ordered record key by key in time proportional to its size. The record
// itself finds a key by a scan and copies its pairs as it grows (their keys are const),
// so filling a big one through operator[] is quadratic. Past a few keys the builder
// gathers the pairs in a vector of its own with a hash index over them, and hands them
// to the record at the end.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Value.h"

namespace zolkavra::platform {

class RecordBuilder {
public:
    // `record` becomes an empty record, complete after finish(); it must stay where it
    // is until then, and nothing else may change it.
    explicit RecordBuilder(Value& record);

    // The value under `key`: a new null one after the others, or the one already there,
    // which keeps its place. So a key given twice stays where it first came and the
    // value written last wins, as the library's reader has it. Valid until the next call.
    Value& slot(std::string key);
    // Moves the keys into the record, in their order; the builder is empty afterwards.
    void finish();

private:
    // Below this many keys a scan of the record is cheaper than the index.
    static constexpr std::size_t INDEX_FROM = 32;

    struct Entry {
        std::size_t item = 0;  // the item's place + 1; 0: a free entry
        std::size_t hash = 0;
    };

    void reindex(std::size_t entries);

    Value* record_;
    std::vector<std::pair<std::string, Value>> items_;
    std::vector<Entry> index_;  // open addressing, a power of two at most half full
};

}  // namespace zolkavra::platform

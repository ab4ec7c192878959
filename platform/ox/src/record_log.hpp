/*
 * Keeps a bounded history in a deque under one mutex; readers receive copies, so they can go
 * through the records without holding the lock.
 */
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace matrix::detail {

// The most recent `Capacity` records, oldest first; safe to use from any
// thread.
template <class Record, std::size_t Capacity>
class RecordLog {
  public:
    void add(Record record) {
        const std::lock_guard lock(fMutex);
        // Makes room before adding: with a capacity of 3, adding D to A, B, C leaves B, C, D.
        if (fRecords.size() == Capacity) {
            fRecords.pop_front();
        }
        fRecords.push_back(std::move(record));
    }

    std::vector<Record> records() const {
        const std::lock_guard lock(fMutex);
        return {fRecords.begin(), fRecords.end()};
    }

    void clear() {
        const std::lock_guard lock(fMutex);
        fRecords.clear();
    }

  private:
    mutable std::mutex fMutex;
    std::deque<Record> fRecords;
};

}  // namespace matrix::detail

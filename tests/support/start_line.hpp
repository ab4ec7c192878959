#pragma once

// Lets the threads of a concurrency test start their rounds together: each
// calls arrive() and spins until all have (no sleeps, so that the rounds
// overlap from the first).

#include <atomic>

namespace testsupport {

class StartLine {
  public:
    explicit StartLine(int threads) : fThreads(threads) {}
    void arrive() {
        fArrived.fetch_add(1);
        while (fArrived.load() < fThreads) {
        }
    }

  private:
    const int fThreads;
    std::atomic<int> fArrived{0};
};

}  // namespace testsupport

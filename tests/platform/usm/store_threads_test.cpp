// The scoped singleton store under threads that race for the same slots of
// one machine, and threads that each work in a machine of their own.

#include <foundation/usm/Detail.hpp>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace usm = foundation::usm;

namespace {

using Ovm = usm::Detail<usm::scope::Ovm>;

constexpr int kThreads = 8;
constexpr int kRounds = 200;

std::atomic<int> gLive{0};

struct Counted {
    Counted() { gLive.fetch_add(1); }
    ~Counted() { gLive.fetch_sub(1); }
};

template <int N>
struct Slot : Counted {};

// Runs body(thread index) on kThreads threads at once, each with `context`
// active (null: each its own new context).
template <class Body>
void onThreads(const std::shared_ptr<usm::VmContext>& context, Body body) {
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            usm::ScopedContext active(context ? context : usm::VmContext::create());
            start.arrive_and_wait();
            body(t);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Every racer of findOrInsert gets the one stored holder; each refused offer
// stays with its caller, so exactly one object lives on.
TEST(UsmStoreThreads, FindOrInsertRaceStoresOneObject) {
    auto context = usm::VmContext::create();
    const std::uint64_t id = Ovm::getNextID(typeid(Slot<1>));
    std::vector<usm::Holder*> got(kThreads, nullptr);
    std::atomic<int> refused{0};
    onThreads(context, [&](int t) {
        usm::Holder offered = usm::makeHolder(new Slot<1>);
        usm::Holder& stored = Ovm::findOrInsert(id, typeid(Slot<1>), std::move(offered));
        if (offered) {
            refused.fetch_add(1);
        }
        got[t] = &stored;
    });
    EXPECT_EQ(refused.load(), kThreads - 1);
    EXPECT_EQ(std::set<usm::Holder*>(got.begin(), got.end()).size(), 1u);
    EXPECT_EQ(gLive.load(), 1);
    context.reset();
    EXPECT_EQ(gLive.load(), 0);
}

// getOrCreate from many threads: one object, the others made and destroyed.
TEST(UsmStoreThreads, GetOrCreateRaceKeepsTheFirstStored) {
    auto context = usm::VmContext::create();
    std::vector<Slot<2>*> got(kThreads, nullptr);
    onThreads(context, [&](int t) { got[t] = &usm::getOrCreate<Slot<2>, usm::scope::Ovm>(); });
    EXPECT_EQ(std::set<Slot<2>*>(got.begin(), got.end()).size(), 1u);
    EXPECT_EQ(gLive.load(), 1);
    context.reset();
    EXPECT_EQ(gLive.load(), 0);
}

// Inserts, finds and erases of neighbouring slots while one slot stays put:
// its holder is found at the same place throughout, and nothing leaks.
TEST(UsmStoreThreads, InsertFindAndEraseRaceAroundAStableSlot) {
    auto context = usm::VmContext::create();
    usm::Holder* kept = nullptr;
    {
        usm::ScopedContext active(context);
        kept = &Ovm::findOrInsert(Ovm::getNextID(typeid(Slot<3>)), typeid(Slot<3>),
                                  usm::makeHolder(new Slot<3>));
    }
    const std::uint64_t keptId = Ovm::getNextID(typeid(Slot<3>));
    const std::uint64_t ids[] = {Ovm::getNextID(typeid(Slot<4>)), Ovm::getNextID(typeid(Slot<5>)),
                                 Ovm::getNextID(typeid(Slot<6>))};
    std::atomic<int> misplaced{0};
    onThreads(context, [&](int t) {
        for (int round = 0; round < kRounds; ++round) {
            const std::uint64_t id = ids[(t + round) % 3];
            switch ((t + round) % 3) {
                case 0:
                    Ovm::insert(id, typeid(Counted), usm::makeHolder(new Counted));
                    break;
                case 1:
                    Ovm::erase(id, typeid(Counted));
                    break;
                default:
                    Ovm::findOrInsert(id, typeid(Counted), usm::makeHolder(new Counted));
                    break;
            }
            if (Ovm::find(keptId, typeid(Slot<3>)) != kept) {
                misplaced.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(misplaced.load(), 0);
    EXPECT_GE(gLive.load(), 1);
    EXPECT_LE(gLive.load(), 4);
    context.reset();
    EXPECT_EQ(gLive.load(), 0);
}

// Threads in machines of their own share nothing: each finds only its own
// object, and each machine's object dies with it.
TEST(UsmStoreThreads, MachinesOnThreadsAreApart) {
    std::vector<Slot<7>*> got(kThreads, nullptr);
    std::atomic<int> foreign{0};
    onThreads(nullptr, [&](int t) {
        got[t] = &usm::getOrCreate<Slot<7>, usm::scope::Ovm>();
        for (int round = 0; round < kRounds; ++round) {
            if (&usm::getOrCreate<Slot<7>, usm::scope::Ovm>() != got[t]) {
                foreign.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(std::set<Slot<7>*>(got.begin(), got.end()).size(),
              static_cast<std::size_t>(kThreads));
    EXPECT_EQ(gLive.load(), 0);  // each thread's context ended with the thread
}

// Slot ids asked for on many threads at once: one id per type.
TEST(UsmStoreThreads, SlotIdsAgreeAcrossThreads) {
    std::vector<std::uint64_t> first(kThreads), second(kThreads);
    onThreads(nullptr, [&](int t) {
        first[t] = Ovm::getNextID(typeid(Slot<8>));
        second[t] = Ovm::getNextID(typeid(Slot<9>));
    });
    EXPECT_EQ(std::set<std::uint64_t>(first.begin(), first.end()).size(), 1u);
    EXPECT_EQ(std::set<std::uint64_t>(second.begin(), second.end()).size(), 1u);
    EXPECT_NE(first[0], second[0]);
}

}  // namespace

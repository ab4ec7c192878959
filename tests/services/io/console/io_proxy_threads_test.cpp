// Two threads install a console proxy at once: one wins, for good.

#include <services/io/console/IOProxy.hpp>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Lets two threads install proxies with different answers and checks that whichever won cannot be
// replaced. An installation lasts for the whole process, so no other proxy may have been installed
// before the race.
class Answering : public services::io::IOProxy {
  public:
    explicit Answering(int answer) : fAnswer(answer) {}
    int read() const override { return fAnswer; }

  private:
    int fAnswer;
};

TEST(IOProxyThreads, ExactlyOneOfTwoRacingInstallationsWins) {
    static const Answering first(1);
    static const Answering second(2);
    std::thread a([] { services::io::IOProxy::setProxy(&first); });
    std::thread b([] { services::io::IOProxy::setProxy(&second); });
    a.join();
    b.join();
    const services::io::IOProxy* winner = services::io::IOProxy::getProxy();
    EXPECT_TRUE(winner == &first || winner == &second);
    // Offers the loser again, now without a race, to show that the winner stays.
    services::io::IOProxy::setProxy(winner == &first ? &second : &first);
    EXPECT_EQ(services::io::IOProxy::getProxy(), winner);
}

}  // namespace

// The in-process service registry.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <cppmicroservices/Framework.hpp>
#include <foundation/cppmicroservices/framework.hpp>

namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual int id() const = 0;
};
struct GreeterImpl : Greeter {
    explicit GreeterImpl(int n) : n(n) {}
    int id() const override { return n; }
    int n;
};
struct Other {
    int value = 0;
};

}  // namespace

// The started framework is shared by the whole process: a second start returns the same one, and
// stopping it clears what getFramework returns. The first check needs a process in which nothing
// is running yet.
TEST(ServiceFramework, NoneRunsUntilStarted) {
    EXPECT_EQ(foundation::cppmicroservices::getFramework(), nullptr);
    const auto started = foundation::cppmicroservices::startFramework();
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(foundation::cppmicroservices::getFramework(), started);
    EXPECT_EQ(foundation::cppmicroservices::startFramework(), started);
    foundation::cppmicroservices::stopFramework();
    EXPECT_EQ(foundation::cppmicroservices::getFramework(), nullptr);
}

TEST(ServiceFramework, LookupByInterfaceFindsTheFirstRegistered) {
    // This framework is a local object, so the test neither needs nor touches the one that
    // startFramework sets up.
    cppmicroservices::Framework framework;
    cppmicroservices::BundleContext context = framework.GetBundleContext();
    EXPECT_FALSE(context.GetServiceReference<Greeter>());

    // The explicit template argument files the object under Greeter, the type that the lookups ask
    // for, and not under GreeterImpl.
    auto first = context.RegisterService<Greeter>(std::make_shared<GreeterImpl>(1));
    auto second = context.RegisterService<Greeter>(std::make_shared<GreeterImpl>(2));
    // Two services exist by now, but none under Other, so a lookup must match the interface and
    // not just find any entry.
    EXPECT_FALSE(context.GetServiceReference<Other>());

    auto reference = context.GetServiceReference<Greeter>();
    ASSERT_TRUE(reference);
    std::shared_ptr<Greeter> service = context.GetService(reference);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->id(), 1);

    first.Unregister();
    first.Unregister();  // a second time does nothing
    // The old reference does not move on to the second service. Only a new lookup does, and it
    // then yields id 2.
    EXPECT_EQ(context.GetService(reference), nullptr);
    EXPECT_EQ(service->id(), 1);  // a holder keeps its object
    EXPECT_EQ(context.GetService(context.GetServiceReference<Greeter>())->id(), 2);
    second.Unregister();
    EXPECT_FALSE(context.GetServiceReference<Greeter>());
}

TEST(ServiceFramework, EmptyContextAndNullServices) {
    cppmicroservices::BundleContext none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.GetServiceReference<Greeter>());
    // A real object is passed here, so the empty context alone causes the logic_error. In the next
    // case the context is valid and the null service causes the invalid_argument.
    EXPECT_THROW(none.RegisterService<Other>(std::make_shared<Other>()), std::logic_error);
    cppmicroservices::Framework framework;
    EXPECT_THROW(framework.GetBundleContext().RegisterService<Other>(nullptr),
                 std::invalid_argument);
}

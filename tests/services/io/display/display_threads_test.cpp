// Accessor registries of two machines used from two threads at once.

#include <services/io/display/compact_text_accessor.hpp>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <ox/matrix.hpp>
#include <services/io/printutil/printutil.hpp>

#include "support/vm.hpp"

namespace {

// The text is fixed at construction, so the text an accessor returns tells which factory made it.
class Named final : public io::CompactTextAccessible {
  public:
    explicit Named(std::u16string name) : CompactTextAccessible(0, 1), fName(std::move(name)) {}
    std::u16string getText() const override { return fName; }
    const io::DisplayContract& getDisplayContract() const override {
        static const io::DisplayContract c{false, u"", u"", false, true};
        return c;
    }

  private:
    std::u16string fName;
};

// The letter is a template argument, so each instantiation is a plain function without captured
// state, fit to be registered as a factory.
template <char16_t Tag>
std::unique_ptr<io::CompactTextAccessible> tagged(const oxArray*,
                                                  const services::io::ContainerDisplayContract&) {
    return std::make_unique<Named>(std::u16string(1, Tag));
}

TEST(DisplayThreads, EachMachineSeesItsOwnRegistrations) {
    // The machine and the array are made inside the lambda, so each thread owns its pair.
    const auto run = [](io::CompactTextAccessorFactoryFcn factory, std::u16string expected) {
        testsupport::ActiveVm vm;
        const matrix::array_ptr value =
            matrix::from_orvane(oxCreateObjectArray(oxOBJECT_CLASS, "Shared", 0, nullptr));
        const services::io::ContainerDisplayContract contract;
        // Registering again on each turn keeps both threads writing and reading throughout. With a
        // registry common to both machines, one thread could get the other's letter, since both
        // use the name "Shared".
        for (int i = 0; i < 2000; ++i) {
            ioRegisterCompactTextAccessorFactory("Shared", factory);
            // A failure leaves only this thread's lambda; the other thread runs on and both are
            // still joined.
            ASSERT_EQ(
                io::CompactTextAccessorFactory::createCompactTextAccessor(value.get(), contract)
                    ->getText(),
                expected);
        }
    };
    std::thread a(run, &tagged<u'a'>, u"a");
    std::thread b(run, &tagged<u'b'>, u"b");
    a.join();
    b.join();
}

}  // namespace

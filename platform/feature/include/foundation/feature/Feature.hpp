#pragma once

#include <atomic>
#include <cstddef>

#include <foundation/feature/IFeature.hpp>
#include <platform/api.hpp>

namespace foundation::feature {

// A handle to one switch named at compile time, meant to be a (constant-
// initialized) static: it finds the switch by name on first use and caches
// where it lives. N is 1 for a per-machine switch (each read takes the value
// of the virtual machine active on the calling thread), 0 for a per-process
// switch. Read it with `get()` or `operator bool`. Two first uses on two
// threads both look the switch up and store the same answer.
//
//     static foundation::feature::Feature<0> webui("webui");
template <int N>
class KQ_PLATFORM_API Feature final : public IFeature {
    static_assert(N == 0 || N == 1, "Feature<0> is per process, Feature<1> per machine");

  public:
    constexpr Feature(const char* name, std::size_t length) noexcept : IFeature(name, length) {}
    template <std::size_t L>
    constexpr explicit Feature(const char (&name)[L]) noexcept : IFeature(name, L - 1) {}
    ~Feature() override;

    // N.
    virtual int kind() const;

  protected:
    // The switch's record, found by name once it is defined.
    FeatureData* boundData() const override;

  private:
    mutable std::atomic<FeatureData*> fCache{nullptr};
};

extern template class Feature<0>;
extern template class Feature<1>;

}  // namespace foundation::feature

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/signals2/connection.hpp>

#include <platform/api.hpp>

// The platform's named integer switches. Each switch is defined once per
// process; its value lives per process or, for per-machine switches, per
// language virtual machine (the process value stands in while no machine is
// active). Callers hold handles (`IFeature`); every read through a handle
// counts as a read, every set as a write.
namespace foundation::feature {

enum class FeatureScope { Process, Ovm };

struct FeatureData;

class KQ_PLATFORM_API IFeature {
  public:
    virtual ~IFeature();
    IFeature(const IFeature&) = delete;
    IFeature& operator=(const IFeature&) = delete;

    // The value (counted as one read).
    int get() const;
    explicit operator bool() const { return get() != 0; }
    std::string_view getName() const;
    bool isReadOnly() const;
    FeatureScope getScope() const;
    std::uint64_t getReadCount() const;
    std::uint64_t getWriteCount() const;

    // Sets the value (counted as one write); `reason` says who changed it.
    // Read-only switches are refused by the callers, not here. The switch's
    // callbacks then run on the calling thread, in the order they were added;
    // an exception of a callback passes to the caller (the value stays set).
    void setImpl(int value, std::string_view reason);

    // The switch's control state: "Off" unless management::setFCtrlState
    // gave it another text; empty for a handle whose switch is not defined.
    std::string getFCtrlState() const;
    // Adds a callback that is called, with the handle that set the switch,
    // after every set of it (any handle, any machine). It stays until the
    // connection is disconnected. A handle whose switch is not defined yet
    // gets a connection that is never called.
    boost::signals2::connection addCallback(std::function<void(const IFeature&)> callback) const;

  protected:
    explicit IFeature(FeatureData* data) : fData(data) {}
    // A handle that finds its switch by name on first use (Feature<N>); until
    // the switch is defined it reads 0 and ignores sets.
    constexpr IFeature(const char* name, std::size_t length) noexcept
        : fData(nullptr), fName(name), fNameLength(length) {}
    // The switch's record; null while a handle bound by name finds none.
    FeatureData* data() const { return fData ? fData : boundData(); }
    // The record of a handle bound by name; null here.
    virtual FeatureData* boundData() const;
    std::string_view boundName() const { return std::string_view(fName, fNameLength); }

  private:
    FeatureData* fData;
    const char* fName = nullptr;
    std::size_t fNameLength = 0;
};

using FeaturePtr = std::unique_ptr<IFeature>;

// Whether a switch of exactly that name is defined.
KQ_PLATFORM_API bool hasFeature(std::string_view name);

namespace management {

// Defines a switch, or returns the existing definition of that name
// unchanged. Used by the components that own switches and by tests.
KQ_PLATFORM_API void defineFeature(const std::string& name, int defaultValue,
                                   FeatureScope scope = FeatureScope::Process,
                                   bool readOnly = false);

// Gives the switch of exactly that name another control state; false when
// no such switch is defined.
KQ_PLATFORM_API bool setFCtrlState(std::string_view name, std::string_view state);

// A handle to the switch of exactly that name, or null.
KQ_PLATFORM_API FeaturePtr getFeature(std::string_view name);
// A handle to the switch of that name compared without case (ASCII), or null.
KQ_PLATFORM_API FeaturePtr getFeatureIgnoreCase(std::string_view name);
// Handles to every defined switch, in the order of definition.
KQ_PLATFORM_API std::vector<FeaturePtr> getAllFeatures();

}  // namespace management
}  // namespace foundation::feature

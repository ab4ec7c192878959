#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // Read-only switches are refused by the callers, not here.
    void setImpl(int value, std::string_view reason);

protected:
    explicit IFeature(FeatureData* data) : fData(data) {}
    FeatureData* data() const { return fData; }

private:
    FeatureData* fData;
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

// A handle to the switch of exactly that name, or null.
KQ_PLATFORM_API FeaturePtr getFeature(std::string_view name);
// A handle to the switch of that name compared without case (ASCII), or null.
KQ_PLATFORM_API FeaturePtr getFeatureIgnoreCase(std::string_view name);
// Handles to every defined switch, in the order of definition.
KQ_PLATFORM_API std::vector<FeaturePtr> getAllFeatures();

}  // namespace management
}  // namespace foundation::feature

#pragma once

// The registry of compact-text accessor factories, one per language virtual
// machine: a class names the texts that stand for the elements of its values
// in compact displays. A class without a factory gets the texts of its
// "cellstr" method.

#include <memory>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/printutil/compact_text.hpp>
#include <services/io/printutil/container_display_contract.hpp>

namespace io {

// A factory: the cursor over the texts of `value` (or null); the caller owns it.
using CompactTextAccessorFactoryFcn = std::unique_ptr<CompactTextAccessible> (*)(
    const oxArray* value, const services::io::ContainerDisplayContract& contract);

class SERVICES_API CompactTextAccessorFactory {
  public:
    CompactTextAccessorFactory() = default;
    CompactTextAccessorFactory(const CompactTextAccessorFactory&) = default;
    CompactTextAccessorFactory& operator=(const CompactTextAccessorFactory&);
    CompactTextAccessorFactory& operator=(CompactTextAccessorFactory&&);

    // The cursor of the factory registered in the calling machine for the
    // value's class (exactly that name, letter case included), as it comes;
    // for any other class (and without a machine) the cursor over the texts
    // of the value's "cellstr" method. `value` must not be null.
    static std::unique_ptr<CompactTextAccessible> createCompactTextAccessor(
        const oxArray* value, const services::io::ContainerDisplayContract& contract);
};

}  // namespace io

// Registers the factory for a class in the calling machine; the last one
// registered wins, and a null factory makes the class use the default. The
// store's NoActiveContextTypeError without a machine.
SERVICES_API void ioRegisterCompactTextAccessorFactory(const char* className,
                                                       io::CompactTextAccessorFactoryFcn factory);

/*
 * Chooses the object that supplies a value's compact texts, one string for each index. A factory
 * registered under the value's class name in the calling machine's registry comes first; otherwise
 * the value's own "cellstr" method is called once, at construction, and its cells are read on
 * demand.
 */
#include <services/io/display/compact_text_accessor.hpp>

#include <map>
#include <string>

#include <ox/matrix.hpp>
#include <services/io/printutil/printutil.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/printutil/compact_text_seam.hpp"

namespace {

using Registry = std::map<std::string, io::CompactTextAccessorFactoryFcn>;

constexpr char16_t kNoDelimiter[] = u"";
// Accessors return this by reference, so it lives at namespace scope and not inside one of them.
const io::DisplayContract kDefaultContract{false, kNoDelimiter, kNoDelimiter, false, true};

// The texts of the cell array the value's "cellstr" method returns; none
// when the class has no such method or it returns anything but a cell.
class CellStrBasedAccessor final : public io::CompactTextAccessible {
  public:
    // The base starts from zeros and fCount is set only when a cell array is held, so a failed
    // step leaves an accessor without texts instead of raising an error.
    explicit CellStrBasedAccessor(const oxArray* value) : CompactTextAccessible(0, 0) {
        const matrix::array_ptr method =
            matrix::from_orvane(oxGetInfo(value)->getMethod(value, "cellstr"));
        if (!method) {
            return;
        }
        oxArray* output = nullptr;
        oxGetInfo(method.get())->callMethod(method.get(), value, 1, &output, 0, nullptr);
        // The output is wrapped before its class is tested, so a result that is not a cell is held
        // by the pointer as well.
        matrix::array_ptr cells = matrix::from_orvane(output);
        if (cells && oxGetClassID(cells.get()) == oxCELL_CLASS) {
            fCells = std::move(cells);
            // Counted through fCells because cells has just been moved from. The count covers all
            // dimensions: a 2-by-3 cell gives six texts, read by linear index.
            fCount = oxGetNumberOfElements(fCells.get());
        }
    }

    // Out of range, or an unset cell: the empty text.
    std::u16string getText() const override {
        if (!isValid()) {
            return {};
        }
        const oxArray* cell = oxGetCell(fCells.get(), fIndex);
        return cell ? matrix::get_ustring(cell) : std::u16string();
    }

    const io::DisplayContract& getDisplayContract() const override { return kDefaultContract; }

  private:
    matrix::array_ptr fCells;
};

// The calling machine's registry, made empty on first use; none without a machine.
Registry* findRegistry() {
    return services::common::hasMachine() ? &services::common::perMachine<Registry>() : nullptr;
}

std::unique_ptr<io::CompactTextAccessible> createAccessor(
    const oxArray* value, const services::io::ContainerDisplayContract& contract) {
    return io::CompactTextAccessorFactory::createCompactTextAccessor(value, contract);
}

// io's size text reaches the registry through this.
[[maybe_unused]] const bool kInstalled = [] {
    // Runs during static initialization; the bool exists only to give the call an initializer to
    // run in.
    services::io::detail::installCompactTextAccessorMaker(&createAccessor);
    return true;
}();

}  // namespace

namespace io {

// Nothing is copied, since the lookup is static and its state lives in the registry.
CompactTextAccessorFactory& CompactTextAccessorFactory::operator=(
    const CompactTextAccessorFactory&) {
    return *this;
}

CompactTextAccessorFactory& CompactTextAccessorFactory::operator=(CompactTextAccessorFactory&&) {
    return *this;
}

std::unique_ptr<CompactTextAccessible> CompactTextAccessorFactory::createCompactTextAccessor(
    const oxArray* value, const services::io::ContainerDisplayContract& contract) {
    const char* className = oxGetClassName(value);
    if (const Registry* registry = findRegistry()) {
        const auto it = registry->find(className);
        // A null entry counts as no entry and falls through to "cellstr", whereas a null returned
        // by a registered factory goes to the caller as it is.
        if (it != registry->end() && it->second != nullptr) {
            return it->second(value, contract);
        }
    }
    return std::make_unique<CellStrBasedAccessor>(value);
}

}  // namespace io

void ioRegisterCompactTextAccessorFactory(const char* className,
                                          io::CompactTextAccessorFactoryFcn factory) {
    // Unlike the lookup, this does not ask hasMachine first, so call it while a machine exists. A
    // second registration for the same class name replaces the first.
    services::common::perMachine<Registry>()[className] = factory;
}

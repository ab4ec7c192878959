/*
 * Defines how options are built, copied and moved. Copies share the same sink objects, because
 * only the shared pointers are copied, but each has its own label.
 */
#include <ovutil/cmddistributor/RunOptions.hpp>

#include <utility>

namespace cmddistributor {

RunOptions::RunOptions() = default;
RunOptions::RunOptions(int whenToDequeue, std::u16string label)
    : fWhenToDequeue(whenToDequeue), fLabel(std::move(label)) {}
RunOptions::~RunOptions() = default;
RunOptions::RunOptions(const RunOptions&) = default;
RunOptions::RunOptions(RunOptions&&) noexcept = default;
RunOptions& RunOptions::operator=(const RunOptions&) = default;
RunOptions& RunOptions::operator=(RunOptions&&) noexcept = default;

}  // namespace cmddistributor

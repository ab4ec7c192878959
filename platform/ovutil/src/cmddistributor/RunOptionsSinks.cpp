/*
 * Defines the defaulted special members of RunOptions out of line, so the types of its fields must
 * be complete here.
 */
#include <ovutil/cmddistributor/RunOptions.hpp>

namespace cmddistributor {

RunOptions::RunOptions() = default;
RunOptions::~RunOptions() = default;
RunOptions::RunOptions(const RunOptions&) = default;
RunOptions::RunOptions(RunOptions&&) noexcept = default;
RunOptions& RunOptions::operator=(const RunOptions&) = default;
RunOptions& RunOptions::operator=(RunOptions&&) noexcept = default;

}  // namespace cmddistributor

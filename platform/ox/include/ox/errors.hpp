#pragma once

// Errors of the array library: the argument-count errors of builtins and the
// legacy error hook that user errors pass through before they are thrown.

#include <cstddef>
#include <string>
#include <vector>

#include <foundation/core/except/Exception.hpp>
#include <platform/api.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace ORVANE {

// "Too many output arguments."
class KQ_PLATFORM_API maxlhs : public resource_core::BaseMsgID {
  public:
    maxlhs() : BaseMsgID("ORVANE", "maxlhs") {}
};
// "Too many input arguments."
class KQ_PLATFORM_API maxrhs : public resource_core::BaseMsgID {
  public:
    maxrhs() : BaseMsgID("ORVANE", "maxrhs") {}
};
// "Not enough input arguments."
class KQ_PLATFORM_API minrhs : public resource_core::BaseMsgID {
  public:
    minrhs() : BaseMsgID("ORVANE", "minrhs") {}
};

}  // namespace ORVANE

namespace matrix::detail {

// Each passes its error through do_legacy_ox_error, then throws
// foundation::core::except::Exception<ORVANE::maxlhs> (maxrhs, minrhs).
[[noreturn]] KQ_PLATFORM_API void error_maxlhs();
[[noreturn]] KQ_PLATFORM_API void error_maxrhs();
[[noreturn]] KQ_PLATFORM_API void error_minrhs();

// The legacy error hook: handed a finished user error just before its caller
// throws it. It records the error's id and message text and returns.
KQ_PLATFORM_API void do_legacy_ox_error(const foundation::core::except::IMsgIDException& error);

// What the hook recorded, oldest first. Only the most recent
// kLegacyErrorLogCapacity errors are kept, so a long session cannot grow it
// without bound. Safe to call from any thread.
struct LegacyErrorRecord {
    std::string id;          // "ORVANE:maxlhs"
    std::u16string message;  // the catalog text
};
inline constexpr std::size_t kLegacyErrorLogCapacity = 256;
KQ_PLATFORM_API std::vector<std::string> legacy_error_log();  // the ids
KQ_PLATFORM_API std::vector<LegacyErrorRecord> legacy_error_records();
KQ_PLATFORM_API void clear_legacy_error_log();

}  // namespace matrix::detail

/*
 * Collects log records in memory for as long as a capture object lives. Construction registers a
 * sink with the Boost.Log core and destruction removes it; each record delivered in between is
 * decoded and appended to a list under the backend's mutex, and callers get copies of that list.
 */
#include "foundation/log/capture.hpp"

#include <mutex>

#include <boost/log/core/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "record_fields.hpp"

namespace foundation::log {

namespace {

namespace bl = boost::log;

// Owned by the sink, so a record that the core is still delivering after
// the sink was removed finds it alive.
class capture_backend : public bl::sinks::basic_sink_backend<bl::sinks::concurrent_feeding> {
  public:
    void consume(const bl::record_view& rec) {
        CaptureSink::Record r;
        detail::read_record_fields(rec, r);
        // Needed because the unlocked frontend lets several threads deliver at once; decoding
        // happens before it, outside the lock.
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(r));
    }

    std::vector<CaptureSink::Record> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<CaptureSink::Record> records_;
};

using capture_sink = bl::sinks::unlocked_sink<capture_backend>;

}  // namespace

struct CaptureSink::Impl {
    boost::shared_ptr<capture_backend> backend = boost::make_shared<capture_backend>();
    // Must follow backend, which its initializer uses.
    boost::shared_ptr<capture_sink> sink = boost::make_shared<capture_sink>(backend);
};

CaptureSink::CaptureSink() : impl_(std::make_unique<Impl>()) {
    bl::core::get()->add_sink(impl_->sink);
}

CaptureSink::~CaptureSink() {
    bl::core::get()->remove_sink(impl_->sink);
}

std::vector<CaptureSink::Record> CaptureSink::records() const {
    return impl_->backend->records();
}

void CaptureSink::clear() {
    impl_->backend->clear();
}

}  // namespace foundation::log

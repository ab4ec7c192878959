#include "foundation/log/capture.hpp"

#include <mutex>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/log/diagnostic_logger.hpp"

namespace foundation::log {

namespace {

namespace bl = boost::log;

std::string text_of(const bl::attribute_name& name, const bl::record_view& rec) {
    const auto value = bl::extract<std::string>(name, rec);
    return value ? value.get() : std::string();
}

int number_of(const bl::attribute_name& name, const bl::record_view& rec) {
    const auto value = bl::extract<int>(name, rec);
    return value ? value.get() : 0;
}

// Owned by the sink, so a record that the core is still delivering after
// the sink was removed finds it alive.
class capture_backend : public bl::sinks::basic_sink_backend<bl::sinks::concurrent_feeding> {
  public:
    void consume(const bl::record_view& rec) {
        CaptureSink::Record r;
        r.channel = text_of(attribute_names::channel, rec);
        r.type = number_of(attribute_names::type, rec);
        r.indentation = number_of(attribute_names::indentation, rec);
        r.text = text_of(bl::expressions::tag::message::get_name(), rec);
        r.file = text_of(attribute_names::file, rec);
        r.line = number_of(attribute_names::line, rec);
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

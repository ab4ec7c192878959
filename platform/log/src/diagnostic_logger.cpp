/*
 * Turns calls on a logger into Boost.Log records and maintains the masks of the channels. A logger
 * points at channel state in a process-wide registry, so loggers of the same name share mask and
 * indentation. Setters change the registry under its mutex; masks, indentation and the global
 * switch are atomics. write() consults neither mask nor switch, so a caller that wants them
 * respected tests them first.
 */
#include "foundation/log/diagnostic_logger.hpp"

#include <iterator>
#include <stdexcept>

#include <boost/log/attributes/attribute_name.hpp>
#include <boost/log/attributes/attribute_value_impl.hpp>
#include <boost/log/attributes/attribute_value_set.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/core/record.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/make_shared.hpp>

#include "channel_registry.hpp"

namespace foundation::log {

namespace detail {

// Initialized at compile time, so code running in static constructors already finds it false.
constinit std::atomic<bool> logging_enabled{false};

channel_registry& channel_registry::instance() {
    static channel_registry* const registry = new channel_registry;
    return *registry;
}

// The state sits behind a unique_ptr, so its address stays the same as the map grows, and loggers
// can keep it. A new channel starts with the mask the current rules give it.
channel_state& channel_registry::find_or_create(const std::string& name) {
    auto it = channels.find(name);
    if (it == channels.end()) {
        auto state = std::make_unique<channel_state>(name);
        state->mask.store(inherited_mask(name), std::memory_order_relaxed);
        it = channels.emplace(name, std::move(state)).first;
    }
    return *it->second;
}

}  // namespace detail

namespace {

struct event_type_entry {
    const char* name;
    int type;
};

// Serves both directions, name to type and type to name. Its order is also that of the list in the
// error message.
constexpr event_type_entry kEventTypeNames[] = {
    {"debug", event_debug},
    {"detail", event_detail},
    {"note", event_note},
    {"info", event_info},
    {"notice", event_notice},
    {"trace_entry", event_trace_entry},
    {"trace_exit", event_trace_exit},
    {"trace_value", event_trace_value},
    {"warning", event_warning},
    {"error", event_error},
    {"critical", event_critical},
    {"fatal", event_fatal},
};

// Takes no record: its filter refuses every one.
class nowhere_backend
    : public boost::log::sinks::basic_sink_backend<boost::log::sinks::concurrent_feeding> {
  public:
    void consume(const boost::log::record_view&) {}
};

// Attribute names resolve through Boost.Log's global repository (a lock);
// resolve each once.
struct record_attribute_names {
    boost::log::attribute_name channel{attribute_names::channel};
    boost::log::attribute_name type{attribute_names::type};
    boost::log::attribute_name indentation{attribute_names::indentation};
    boost::log::attribute_name file{attribute_names::file};
    boost::log::attribute_name line{attribute_names::line};
};

const record_attribute_names& names() {
    static const record_attribute_names* const n = new record_attribute_names;
    return *n;
}

// The core, with a sink that takes nothing registered before the first
// record: Boost.Log hands records to its own default sink, which writes to
// standard output, whenever no sink is registered. Records go only to the
// destinations set (the administration's, a capture), or nowhere.
const boost::log::core_ptr& logging_core() {
    namespace bl = boost::log;
    // The static initializer runs once, even when several threads write their first record
    // together.
    static const bl::core_ptr* const core = [] {
        auto* c = new bl::core_ptr(bl::core::get());
        auto nowhere = boost::make_shared<bl::sinks::unlocked_sink<nowhere_backend>>();
        // Refusing in the filter, not in consume, lets open_record return an empty record when no
        // other sink wants it, so the message is never composed.
        nowhere->set_filter([](const bl::attribute_value_set&) { return false; });
        (*c)->add_sink(nowhere);
        return c;
    }();
    return *core;
}

// Returns whether some sink accepted the record. The file and line attributes are added only when
// file is not null.
bool push(const detail::channel_state& channel, int type, std::string_view text,
          const std::string_view* file, int line) {
    namespace bl = boost::log;
    const auto& n = names();
    bl::attribute_value_set attrs(file ? 5 : 3);
    attrs.insert(n.channel, bl::attributes::make_attribute_value(channel.name));
    attrs.insert(n.type, bl::attributes::make_attribute_value(type));
    attrs.insert(n.indentation, bl::attributes::make_attribute_value(
                                    channel.indentation.load(std::memory_order_relaxed)));
    if (file) {
        // Copied into a string, since the view's text need not outlive the call.
        attrs.insert(n.file, bl::attributes::make_attribute_value(std::string(*file)));
        attrs.insert(n.line, bl::attributes::make_attribute_value(line));
    }
    const bl::core_ptr& core = logging_core();
    bl::record rec = core->open_record(boost::move(attrs));
    if (!rec) {
        return false;
    }
    {
        // The block ends the stream's life before the record is moved into the core; flush first
        // puts the buffered text into the record.
        bl::record_ostream message(rec);
        message.write(text.data(), static_cast<std::streamsize>(text.size()));
        message.flush();
    }
    core->push_record(boost::move(rec));
    return true;
}

}  // namespace

// Only an exact match counts; several types combined in one value give null.
const char* detail::event_type_name(int type) noexcept {
    for (const auto& entry : kEventTypeNames) {
        if (type == entry.type) {
            return entry.name;
        }
    }
    return nullptr;
}

int string_to_event_type(const std::string& name) {
    for (const auto& entry : kEventTypeNames) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    std::string known;
    for (const auto& entry : kEventTypeNames) {
        if (!known.empty()) {
            known += ", ";
        }
        known += entry.name;
    }
    throw std::invalid_argument("Unknown logging event type \"" + name +
                                "\"; the known types are: " + known);
}

void set_logging_enabled(bool enabled) {
    detail::logging_enabled.store(enabled, std::memory_order_relaxed);
}

bool is_logging_enabled() noexcept {
    return detail::logging_enabled.load(std::memory_order_relaxed);
}

// Creates the channel if it is new, so a mask can be set before any logger exists. The flag keeps
// later changes of the default from overwriting it.
void set_channel_mask(const std::string& channel, int mask) {
    auto& registry = detail::channel_registry::instance();
    std::lock_guard lock(registry.mutex);
    auto& state = registry.find_or_create(channel);
    state.has_own_mask = true;
    state.mask.store(mask, std::memory_order_relaxed);
}

void set_default_mask(int mask) {
    auto& registry = detail::channel_registry::instance();
    std::lock_guard lock(registry.mutex);
    registry.default_mask = mask;
    // The default reaches only channels that no rule matches. With a rule giving "db*" the mask 0
    // and a new default of 7, db1 stays at 0 and net gets 7.
    for (auto& [name, state] : registry.channels) {
        if (!state->has_own_mask) {
            state->mask.store(registry.inherited_mask(name), std::memory_order_relaxed);
        }
    }
}

int default_mask() {
    auto& registry = detail::channel_registry::instance();
    std::lock_guard lock(registry.mutex);
    return registry.default_mask;
}

basic_diagnostic_logger::basic_diagnostic_logger(const std::string& channel) {
    auto& registry = detail::channel_registry::instance();
    std::lock_guard lock(registry.mutex);
    // Can be kept after the lock is released, because the registry is never destroyed.
    state_ = &registry.find_or_create(channel);
}

bool basic_diagnostic_logger::write(int type, std::string_view text) const {
    return push(*state_, type, text, nullptr, 0);
}

bool basic_diagnostic_logger::write(int type, std::string_view text, std::string_view file,
                                    int line) const {
    return push(*state_, type, text, &file, line);
}

void basic_diagnostic_logger::indent() const noexcept {
    state_->indentation.fetch_add(1, std::memory_order_relaxed);
}

void basic_diagnostic_logger::unindent() const noexcept {
    int current = state_->indentation.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the test for 0 is repeated with the fresh value. Two
    // threads unindenting at 1 thus end at 0, where a plain subtraction would reach -1.
    while (current > 0 && !state_->indentation.compare_exchange_weak(current, current - 1,
                                                                     std::memory_order_relaxed)) {
    }
}

}  // namespace foundation::log

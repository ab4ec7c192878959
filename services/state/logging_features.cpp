// The diagnostics switches: thin handlers over the platform's logging
// administration, reached through the feature command.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <foundation/log/admin.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/fatal.hpp>
#include <ox/matrix.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/feature_control.hpp>

#include "services/common/user_error.hpp"
#include "services/common/text_argument.hpp"
#include "services/state/feature_table.hpp"

namespace ORVANE::feature {

// A ring size that is not a number from 0 to 2^64 - 1.
struct invalidRingSize : resource_core::BaseMsgID {
    explicit invalidRingSize(double size)
        : BaseMsgID("ORVANE:feature", "invalidRingSize", {size}) {}
};

}  // namespace ORVANE::feature

namespace {

using foundation::log::local::admin;
using services::state::detail::checkBuiltinArgs;

std::string argumentToNarrowText(const oxArray* array) {
    return fl::i18n::to_string(services::common::getTextArgumentView(array, false));
}

// The caller may pass no output slots at all when it wants no output.
void setOutput(oxArray** plhs, matrix::array_ptr value) {
    if (!plhs) {
        return;
    }
    // The slot owns what it holds, so its earlier array is destroyed first; release then hands the
    // new one over without leaving a second owner.
    oxDestroyArray(plhs[0]);
    plhs[0] = value.release();
}

// Truncated toward zero; a value whose truncation lies outside 0 to 2^64 - 1
// (NaN included) is refused rather than converted by an undefined cast.
std::uint64_t ringSizeOf(double size) {
    // Exactly representable as a double, whereas 2^64 - 1 would round up to it. That is why the
    // test below is a strict less-than.
    constexpr double limit = 18446744073709551616.0;  // 2^64
    // 4096.9 becomes 4096, and -0.5 becomes negative zero, which passes the test below and gives
    // 0.
    const double whole = std::trunc(size);
    // Written as the negation of the accepted range because NaN fails every comparison and so ends
    // up in the refusal.
    if (!(whole >= 0.0 && whole < limit)) {
        services::detail::throwUserError(ORVANE::feature::invalidRingSize(size));
    }
    return static_cast<std::uint64_t>(whole);
}

void diagnosticChannelsFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    checkBuiltinArgs(nlhs, 1, nrhs, 0, 1);
    const boost::shared_ptr<admin> logging = admin::get();
    // The command only queries, so there is nothing to do when no output is wanted.
    if (nlhs <= 0) {
        return;
    }
    const std::vector<std::string> channels =
        nrhs > 0 ? logging->get_channels(argumentToNarrowText(prhs[0])) : logging->get_channels();
    setOutput(plhs, matrix::create(channels));
}

// A text setting of the administration: output 1 is the value before the
// call, input 1 (when given) the new value.
void textSetting(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs,
                 std::string (admin::*get)() const, void (admin::*set)(const std::string&)) {
    checkBuiltinArgs(nlhs, 1, nrhs, 0, 1);
    const boost::shared_ptr<admin> logging = admin::get();
    const std::string previous = ((*logging).*get)();
    if (nrhs > 0) {
        ((*logging).*set)(argumentToNarrowText(prhs[0]));
    }
    // Filled in last, so an exception from the conversion or the setter leaves the caller's slot
    // untouched.
    if (nlhs > 0) {
        setOutput(plhs, matrix::create(std::string_view(previous)));
    }
}

// textSetting does the work for this command and for diagnosticSpec; only the getter and setter
// passed to it differ.
void diagnosticDestFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    textSetting(nlhs, plhs, nrhs, prhs, &admin::get_destination, &admin::set_destination);
}

void diagnosticSpecFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    textSetting(nlhs, plhs, nrhs, prhs, &admin::get_spec, &admin::set_spec);
}

// Enables the ring, optionally resizing it first, and returns the size it had before the call. A
// refused size throws before anything is changed, so the ring is then neither resized nor enabled.
void diagnosticRingEnableFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    checkBuiltinArgs(nlhs, 1, nrhs, 0, 1);
    const boost::shared_ptr<admin> logging = admin::get();
    matrix::array_ptr previous;
    if (nlhs > 0) {
        // Read before the resize below, which would otherwise replace the value to be returned. A
        // double holds whole numbers exactly only up to 2^53, so a larger size may come back
        // rounded.
        previous = matrix::create(static_cast<double>(logging->get_ring_size()));
    }
    // An input that is not numeric is ignored without an error: the ring is still enabled, at its
    // present size.
    if (nrhs > 0 && oxIsNumeric(prhs[0])) {
        logging->set_ring_size(ringSizeOf(oxGetScalar(prhs[0])));
    }
    logging->enable_ring();
    if (previous) {
        setOutput(plhs, std::move(previous));
    }
}

// Takes no notice of its arguments: extra inputs are not refused and no output slot is filled.
void diagnosticRingDisableFcn(int, oxArray**, int, oxArray**) {
    admin::get()->disable_ring();
}

void diagnosticFlushFcn(int, oxArray**, int, oxArray**) {
    admin::get()->flush();
}

// The part common to both dump commands: it checks the arguments, opens the named file and lets
// the given callable write the ring into it.
template <class Write>
void dumpRing(int nlhs, int nrhs, oxArray** prhs, Write write) {
    checkBuiltinArgs(nlhs, 0, nrhs, 1, 1);
    const boost::shared_ptr<admin> logging = admin::get();
    std::ofstream file;
    // Set before the open, so that a file that cannot be opened throws at once, as does a later
    // write that fails.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    // Whatever an existing file of that name contained is discarded, even if the dump then fails.
    file.open(argumentToNarrowText(prhs[0]), std::ios::out | std::ios::trunc);
    write(*logging, file);
    // Closed explicitly because buffered data may only be written now. A failure here throws,
    // while the stream's destructor would hide it.
    file.close();
}

void diagnosticFormattedRingDumpFcn(int nlhs, oxArray**, int nrhs, oxArray** prhs) {
    dumpRing(nlhs, nrhs, prhs,
             [](const admin& logging, std::ostream& out) { logging.write_formatted_ring(out); });
}

void diagnosticSerializedRingDumpFcn(int nlhs, oxArray**, int nrhs, oxArray** prhs) {
    dumpRing(nlhs, nrhs, prhs,
             [](const admin& logging, std::ostream& out) { logging.write_serialized_ring(out); });
}

// Logs one event from three texts: channel, event type and message. Trace types are refused, a
// fatal event goes on to terminate, and any other type is written only if the channel's mask lets
// it through.
void diagnosticLogFcn(int nlhs, oxArray**, int nrhs, oxArray** prhs) {
    namespace log = foundation::log;
    checkBuiltinArgs(nlhs, 0, nrhs, 3, 3);
    const std::string channel = argumentToNarrowText(prhs[0]);
    const std::string typeName = argumentToNarrowText(prhs[1]);
    const std::string message = argumentToNarrowText(prhs[2]);
    const log::basic_diagnostic_logger logger(channel);
    const int type = log::string_to_event_type(typeName);

    // Refused before anything is written, so a rejected call leaves no entry in the log.
    if (type == log::event_trace_entry || type == log::event_trace_exit ||
        type == log::event_trace_value) {
        throw std::invalid_argument(
            "The 'diagnosticLog' feature command cannot be used to log events of type: " +
            typeName);
    }
    if (type == log::event_fatal) {
        // Taken once, so the logged text and the termination report name the same line.
        constexpr int line = __LINE__;
        std::string buffer = "Expression information is not available.";
        // The user's message replaces the default text only if logging is on and the logger
        // reports the write as done. Otherwise termination goes ahead with the default text.
        if (log::is_logging_enabled() &&
            logger.write(type, message + "\n( Event generated in " + __PRETTY_FUNCTION__ +
                                   " at line " + std::to_string(line) + " from " + __FILE__ +
                                   " )")) {
            buffer = message;
        }
        log::detail::terminate(buffer, __FILE__, line, __PRETTY_FUNCTION__);
    }
    // Only the low 15 bits of the type are compared with the mask. A type of 4 passes a mask of 6,
    // since they share a bit, but not a mask of 3. An event that does not pass is dropped without
    // an error.
    if ((logger.mask() & type & 0x7fff) != 0 && log::is_logging_enabled()) {
        logger.write(type, message);
    }
}

// Constructing these constants registers the commands while the library's static objects are
// initialized, so no other call is needed. Each one ties a command name to its handler above.
const SvRegisterFeature channelsRegistration("diagnosticChannels", 0, nullptr,
                                             diagnosticChannelsFcn);
const SvRegisterFeature destRegistration("diagnosticDest", 0, nullptr, diagnosticDestFcn);
const SvRegisterFeature ringDisableRegistration("diagnosticRingDisable", 0, nullptr,
                                                diagnosticRingDisableFcn);
const SvRegisterFeature ringEnableRegistration("diagnosticRingEnable", 0, nullptr,
                                               diagnosticRingEnableFcn);
const SvRegisterFeature flushRegistration("diagnosticFlush", 0, nullptr, diagnosticFlushFcn);
const SvRegisterFeature formattedDumpRegistration("diagnosticFormattedRingDump", 0, nullptr,
                                                  diagnosticFormattedRingDumpFcn);
const SvRegisterFeature logRegistration("diagnosticLog", 0, nullptr, diagnosticLogFcn);
const SvRegisterFeature serializedDumpRegistration("diagnosticSerializedRingDump", 0, nullptr,
                                                   diagnosticSerializedRingDumpFcn);
const SvRegisterFeature specRegistration("diagnosticSpec", 0, nullptr, diagnosticSpecFcn);

}  // namespace

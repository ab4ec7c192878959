/*
 * A table of member pointers lets a sink be asked a question by number, and a SinkTraits records
 * the answers once, so later changes in the sink do not show in it.
 */
#include <ovutil/io/SinkTraits.hpp>

namespace ovutil::io {

namespace {

// The sink's member for each question, in the order of SinkQuestion.
constexpr bool (OVSink::*kQuestions[kSinkQuestionCount])() const = {
    &OVSink::supportsMore, &OVSink::supportsHotlinks, &OVSink::needsFormattingForDisplay,
    &OVSink::useDiary,     &OVSink::useEcho,          &OVSink::useLogging,
};

}  // namespace

// The question indexes the table unchecked, so it must lie below kSinkQuestionCount; value 3, for
// instance, calls useDiary.
bool ask(const OVSink& sink, SinkQuestion question) {
    return (sink.*kQuestions[static_cast<int>(question)])();
}

SinkTraits::SinkTraits(const boost::shared_ptr<OVSink>& sink) {
    if (sink) {
        for (int i = 0; i < kSinkQuestionCount; ++i) {
            fAnswers[i] = ask(*sink, static_cast<SinkQuestion>(i));
        }
    }
}

// Answers are stored by position, so this order must match kQuestions.
SinkTraits::SinkTraits(bool supportsMore, bool supportsHotlinks, bool needsFormattingForDisplay,
                       bool useDiary, bool useEcho, bool useLogging)
    : fAnswers{supportsMore, supportsHotlinks, needsFormattingForDisplay,
               useDiary,     useEcho,          useLogging} {}

SinkTraits::SinkTraits(const SinkTraits& other) = default;
SinkTraits& SinkTraits::operator=(const SinkTraits& other) = default;

}  // namespace ovutil::io

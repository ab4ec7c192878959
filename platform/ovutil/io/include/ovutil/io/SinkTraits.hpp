#pragma once

#include <array>

#include <boost/shared_ptr.hpp>

#include <ovutil/io/OVSink.hpp>
#include <platform/api.hpp>

namespace ovutil::io {

// The six display questions every sink answers.
enum class SinkQuestion {
    supportsMore,
    supportsHotlinks,
    needsFormattingForDisplay,
    useDiary,
    useEcho,
    useLogging,
};
inline constexpr int kSinkQuestionCount = 6;

// The sink's own answer to `question`.
KQ_PLATFORM_API bool ask(const OVSink& sink, SinkQuestion question);

// The answers of a sink to the display questions, recorded once: a sink made
// from these traits formats its text as the recorded sink would. An empty
// sink pointer records false for every question.
class KQ_PLATFORM_API SinkTraits {
  public:
    explicit SinkTraits(const boost::shared_ptr<OVSink>& sink);
    // The answers given one by one.
    SinkTraits(bool supportsMore, bool supportsHotlinks, bool needsFormattingForDisplay,
               bool useDiary, bool useEcho, bool useLogging);
    SinkTraits(const SinkTraits& other);
    SinkTraits& operator=(const SinkTraits& other);

    bool answer(SinkQuestion question) const { return fAnswers[static_cast<int>(question)]; }

    bool supportsMore() const { return answer(SinkQuestion::supportsMore); }
    bool supportsHotlinks() const { return answer(SinkQuestion::supportsHotlinks); }
    bool needsFormattingForDisplay() const {
        return answer(SinkQuestion::needsFormattingForDisplay);
    }
    bool useDiary() const { return answer(SinkQuestion::useDiary); }
    bool useEcho() const { return answer(SinkQuestion::useEcho); }
    bool useLogging() const { return answer(SinkQuestion::useLogging); }

  private:
    // Indexed by SinkQuestion.
    std::array<bool, kSinkQuestionCount> fAnswers{};
};

}  // namespace ovutil::io

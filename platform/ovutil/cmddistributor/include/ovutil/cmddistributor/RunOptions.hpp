#pragma once

#include <streambuf>
#include <string>

#include <boost/shared_ptr.hpp>

#include <ovutil/io/OVSink.hpp>
#include <ovutil/io/SinkTraits.hpp>
#include <platform/api.hpp>

namespace cmddistributor {

// Options of a request run on the interpreter thread: the sinks its output
// and error text go to (empty: the machine's own), when it may be taken off
// the queue (0 unless chosen) and the label that names where it comes from
// (empty unless given). Movable and copyable.
class KQ_PLATFORM_API RunOptions {
  public:
    using SinkPtr = boost::shared_ptr<ovutil::io::OVSink>;

    RunOptions();
    RunOptions(int whenToDequeue, std::u16string label);
    ~RunOptions();
    RunOptions(const RunOptions&);
    RunOptions(RunOptions&&) noexcept;
    RunOptions& operator=(const RunOptions&);
    RunOptions& operator=(RunOptions&&) noexcept;

    const SinkPtr& getOutSink() const { return fOut; }
    void setOutSink(const SinkPtr& sink) { fOut = sink; }
    const SinkPtr& getErrSink() const { return fErr; }
    void setErrSink(const SinkPtr& sink) { fErr = sink; }
    int getWhenToDequeue() const { return fWhenToDequeue; }
    const std::u16string& getLabel() const { return fLabel; }

    // A sink whose text, narrow or UTF-16, ends in `buffer` and whose answers
    // to the display questions are those of `traits`. Its dirty flag is its
    // own; activate and deactivate do nothing.
    static boost::shared_ptr<ovutil::io::OVSink> createSink(
        boost::shared_ptr<std::basic_streambuf<char16_t>> buffer, ovutil::io::SinkTraits traits);

  private:
    SinkPtr fOut;
    SinkPtr fErr;
    int fWhenToDequeue = 0;
    std::u16string fLabel;
};

}  // namespace cmddistributor

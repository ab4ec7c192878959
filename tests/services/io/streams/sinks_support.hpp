#pragma once

// Shared by the sink tests: a command-window sink that records what happens
// to it.

#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <services/io/streams/CmdWinSink.hpp>

#include "support/interpreter.hpp"
#include "support/vm.hpp"

namespace sinks_test {

using testsupport::onInterpreter;

using Log = std::vector<std::string>;

// A string buffer that notes its flushes in a log (and keeps what it was
// given).
template <class Char>
class BasicLoggingBuffer : public std::basic_stringbuf<Char> {
  public:
    BasicLoggingBuffer(std::string name, Log* log) : fName(std::move(name)), fLog(log) {}

  protected:
    int sync() override {
        if (fLog) {
            fLog->push_back(fName + ":sync");
        }
        return 0;
    }

  private:
    std::string fName;
    Log* fLog;
};

// The UTF-16 buffer and the narrow one.
using LoggingBuffer = BasicLoggingBuffer<char16_t>;
using LoggingNarrowBuffer = BasicLoggingBuffer<char>;

// The answers a RecordingSink gives.
struct Answers {
    bool supportsMore = false;
    bool supportsHotlinks = false;
    bool needsFormattingForDisplay = false;
    bool useDiary = false;
    bool useEcho = false;
    bool useLogging = false;
};

// A command-window sink over its own logging buffer that notes every
// notification as "<name>:<operation>".
class RecordingSink : public CmdWinSink {
  public:
    static boost::shared_ptr<RecordingSink> make(const std::string& name, Log* log = nullptr) {
        return boost::make_shared<RecordingSink>(boost::make_shared<LoggingBuffer>(name, log), name,
                                                 log);
    }

    RecordingSink(const boost::shared_ptr<LoggingBuffer>& buffer, std::string name, Log* log)
        : CmdWinSink(buffer), fBuffer(buffer), fName(std::move(name)), fLog(log) {}

    // What reached the sink's own buffer.
    std::u16string text() const { return fBuffer->str(); }
    const boost::shared_ptr<LoggingBuffer>& buffer() const { return fBuffer; }

    // Replaces the narrow buffer by a logging one of its own (for tests of the
    // order of flushes); narrow text then stays there.
    void useLoggingNarrowBuffer() {
        fNarrow = boost::make_shared<LoggingNarrowBuffer>(fName + "-narrow", fLog);
    }

    Answers answers;
    bool inputNecessary = false;
    int requests = 0;
    ovutil::prompt::InputRequester lastRequester{};

    void activate() override { note("activate"); }
    void deactivate() override { note("deactivate"); }
    bool supportsMore() const override { return answers.supportsMore; }
    bool supportsHotlinks() const override { return answers.supportsHotlinks; }
    bool needsFormattingForDisplay() const override { return answers.needsFormattingForDisplay; }
    bool useDiary() const override { return answers.useDiary; }
    bool useEcho() const override { return answers.useEcho; }
    bool useLogging() const override { return answers.useLogging; }
    const NarrowBufferPtr& getOutStreamBuffer() const override {
        return fNarrow ? fNarrow : CmdWinSink::getOutStreamBuffer();
    }
    void doClc() override { note("clc"); }
    void doHome() override { note("home"); }
    void keyStrokeRequested(const ovutil::prompt::InputRequester& requester) const override {
        const_cast<RecordingSink*>(this)->lastRequester = requester;
        note("keystroke");
    }

  protected:
    bool isInputRequestNecessary() override { return inputNecessary; }
    void requestInput() override {
        ++requests;
        note("request");
    }

  private:
    void note(const std::string& what) const {
        if (fLog) {
            fLog->push_back(fName + ":" + what);
        }
    }

    boost::shared_ptr<LoggingBuffer> fBuffer;
    NarrowBufferPtr fNarrow;
    std::string fName;
    Log* fLog;
};

}  // namespace sinks_test

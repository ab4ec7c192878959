#pragma once

// Shared by the sink tests: an interpreter thread with its own virtual
// machine, and a command-window sink that records what happens to it.

#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <services/io/CmdWinSink.hpp>
#include <ut/ut.hpp>

#include "support/vm.hpp"

namespace sinks_test {

// Runs `body` on a new thread registered as the interpreter, with a fresh
// virtual machine active there (destroyed before the thread ends); an
// exception of `body` is rethrown here.
inline void onInterpreter(const std::function<void()>& body) {
    std::exception_ptr error;
    std::thread thread([&] {
        {
            testsupport::ActiveVm vm;
            utSetSignalThread();
            try {
                body();
            } catch (...) {
                error = std::current_exception();
            }
            utClearSignalThread();
        }
    });
    thread.join();
    if (error) {
        std::rethrow_exception(error);
    }
}

using Log = std::vector<std::string>;

// A UTF-16 string buffer that notes its flushes in a log.
class LoggingBuffer : public std::basic_stringbuf<char16_t> {
  public:
    LoggingBuffer(std::string name, Log* log) : fName(std::move(name)), fLog(log) {}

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

// A narrow buffer that notes its flushes (and keeps what it was given).
class LoggingNarrowBuffer : public std::stringbuf {
  public:
    LoggingNarrowBuffer(std::string name, Log* log) : fName(std::move(name)), fLog(log) {}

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

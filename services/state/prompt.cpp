// The process-wide prompt state.

#include <services/state/prompt.hpp>

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>

namespace services {

namespace {

boost::shared_mutex& stateMutex() {
    // Used by the prompt until the process ends: never destroyed.
    static boost::shared_mutex* const mutex = new boost::shared_mutex();
    return *mutex;
}

}  // namespace

PromptHolder::State PromptHolder::state_ = PromptHolder::Normal;

void PromptHolder::setState(State state) {
    // The wait for the lock cannot be cut short by a thread interruption.
    boost::this_thread::disable_interruption noInterruption;
    boost::unique_lock<boost::shared_mutex> lock(stateMutex());
    state_ = state;
}

const char* PromptHolder::getString() {
    State state;
    {
        boost::shared_lock<boost::shared_mutex> lock(stateMutex());
        state = state_;
    }
    switch (state) {
        case Emergency:
            return "[Please exit and restart ORVANE]>>";
        case Question:
            return "Attempt to restart ORVANE? [y or n]>>";
        default:
            return ">>";
    }
}

bool PromptHolder::isEmergency() {
    boost::shared_lock<boost::shared_mutex> lock(stateMutex());
    return state_ == Emergency || state_ == Question;
}

bool PromptHolder::isQuestion() {
    boost::shared_lock<boost::shared_mutex> lock(stateMutex());
    return state_ == Question;
}

PromptGuard::PromptGuard() {
    PromptHolder::setState(PromptHolder::Question);
}

PromptGuard::~PromptGuard() {
    try {
        PromptHolder::setState(PromptHolder::Emergency);
    } catch (...) {
        // A failed lock must not escape a destructor.
    }
}

}  // namespace services

#pragma once

// The command-window prompt: ">>" normally; after a severe failure the
// environment keeps running in an emergency state whose prompt asks the user
// to restart, and while it asks whether to try a restart, the prompt is that
// question.

#include <services/export.hpp>

namespace services {

class SERVICES_API PromptHolder {
  public:
    // Any int may be stored; values other than these read as Normal.
    enum State : int { Normal = 0, Emergency = 1, Question = 2 };

    static void setState(State state);
    // ">>", "[Please exit and restart ORVANE]>>" or
    // "Attempt to restart ORVANE? [y or n]>>"; ">>" for any other state value.
    // The texts live as long as the process.
    static const char* getString();
    // Emergency or Question.
    static bool isEmergency();
    static bool isQuestion();

    PromptHolder& operator=(const PromptHolder&) { return *this; }
    PromptHolder& operator=(PromptHolder&&) noexcept { return *this; }

  private:
    static State state_;
};

// Shows the question for a scope; afterwards the state is Emergency (not the
// state from before).
class SERVICES_API PromptGuard {
  public:
    PromptGuard();
    ~PromptGuard();
    PromptGuard(const PromptGuard&) = delete;
    PromptGuard& operator=(const PromptGuard&) { return *this; }
};

}  // namespace services

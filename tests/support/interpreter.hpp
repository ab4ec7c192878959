#pragma once

#include <functional>

namespace testsupport {

// Runs `body` on a thread of its own, registered as the interpreter thread,
// with a virtual machine active there (destroyed before the thread ends);
// failures and exceptions of `body` reach the calling test.
void onInterpreter(const std::function<void()>& body);

}  // namespace testsupport

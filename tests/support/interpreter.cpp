/*
 * Carries an exception of the test body across the thread boundary, since one leaving the thread
 * function would end the program.
 */
#include "support/interpreter.hpp"

#include <exception>
#include <thread>

#include <ut/ut.hpp>

#include "support/vm.hpp"

namespace testsupport {

void onInterpreter(const std::function<void()>& body) {
    std::exception_ptr error;
    std::thread thread([&] {
        utSetSignalThread();
        try {
            // Lives inside the try, so it is destroyed before the signal thread is cleared.
            ActiveVm vm;
            body();
        } catch (...) {
            error = std::current_exception();
        }
        utClearSignalThread();
    });
    thread.join();
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace testsupport

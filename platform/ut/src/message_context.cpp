/*
 * Keeps one message context, holding the current language, for the whole process. Creation is
 * serialised by gCreateMutex, while utGetMessageContext reads the atomic pointer without a lock
 * and answers null until utInitMessageContext has run. The language has its own mutex inside the
 * context.
 */
#include <ut/message_context.hpp>

#include <atomic>
#include <mutex>

struct utMessageContext {
    mutable std::mutex mutex;
    std::string language = "en";
};

namespace {
std::atomic<utMessageContext*> gContext{nullptr};
std::mutex gCreateMutex;
}  // namespace

utMessageContext* utInitMessageContext() {
    std::lock_guard lock(gCreateMutex);
    utMessageContext* context = gContext.load();
    if (context == nullptr) {
        context = new utMessageContext();  // lives as long as the process
        gContext.store(context);
    }
    return context;
}

utMessageContext* utGetMessageContext() {
    return gContext.load();
}

void ut_change_language(utMessageContext* context, const char* language) {
    if (context == nullptr || language == nullptr) {
        return;
    }
    std::lock_guard lock(context->mutex);
    context->language = language;
}

// Returns a copy made under the lock, so a later ut_change_language cannot alter the text a caller
// holds.
std::string utGetMessageLanguage(const utMessageContext* context) {
    if (context == nullptr) {
        return {};
    }
    std::lock_guard lock(context->mutex);
    return context->language;
}

// Work packets and the task runner on the OS event thread.

#include <services/system_events/TaskRunner.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <windows/user32.hpp>

#include "services/system_events/clock.hpp"

namespace services::system_events {

detail::Packet::~Packet() = default;

namespace {

const foundation::log::basic_diagnostic_logger& runnerLog() {
    static const foundation::log::basic_diagnostic_logger logger(
        "services::system_events::TaskRunner");
    return logger;
}

const foundation::log::basic_diagnostic_logger& managementLog() {
    static const foundation::log::basic_diagnostic_logger logger("services::system_events");
    return logger;
}

constexpr const char* kRunnerSource = "services/system_events/win64/TaskRunner";

LRESULT msgQueueCallback(int code, WPARAM wParam, LPARAM lParam);

}  // namespace

namespace {

// The running runner's posting facts in one word: its thread id in the low
// half, its generation (never reused, never 0) in the high half; 0 while no
// runner runs. Posting reads only this word, so posters share no count and
// take no lock of the runner's; a packet's alive check compares it with the
// word of the runner that took the packet.
std::atomic<std::uint64_t> gTicket{0};
std::atomic<std::uint32_t> gNextGeneration{1};

DWORD threadOf(std::uint64_t ticket) {
    return static_cast<DWORD>(ticket & 0xFFFFFFFFu);
}

}  // namespace

// The OS event thread's record: its hook and the ticket its packets' alive
// checks watch (posted from start to stop).
class TaskRunner {
  public:
    explicit TaskRunner(DWORD thread)
        : fTicket((std::uint64_t{gNextGeneration.fetch_add(1)} << 32) | thread),
          fHook(SetWindowsHookExA(WH_GETMESSAGE, &msgQueueCallback, nullptr, thread)) {}

    ~TaskRunner() {
        // Alive checks of this runner's packets answer false from here on.
        std::uint64_t mine = fTicket;
        gTicket.compare_exchange_strong(mine, 0, std::memory_order_acq_rel);
        if (fHook != nullptr) {
            UnhookWindowsHookEx(fHook);
        }
        // Packets posted and never run are taken back and destroyed, which
        // releases their waiters.
        for (const MSG& msg : kqRemoveThreadMessages(thread(), kPacketMessage, kPacketMessage)) {
            delete reinterpret_cast<detail::Packet*>(msg.wParam);
        }
    }

    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    bool hooked() const { return fHook != nullptr; }
    DWORD thread() const { return threadOf(fTicket); }
    std::uint64_t ticket() const { return fTicket; }

    // Gives the packet its alive check and posts it to the runner whose
    // ticket this is. The check holds only the ticket: it fits inside the
    // std::function, so nothing is allocated for it.
    static void enqueue(std::uint64_t ticket, std::unique_ptr<detail::Packet> packet) {
        const foundation::log::ScopedFunctionTrace trace(runnerLog(), "TaskRunner::enqueue",
                                                         kRunnerSource, __LINE__);
        packet->setAliveCheck(
            [ticket] { return gTicket.load(std::memory_order_acquire) == ticket; });
        sendToMsgThread(threadOf(ticket), std::move(packet), 10);
    }

  private:
    static void sendToMsgThread(DWORD thread, std::unique_ptr<detail::Packet> packet,
                                std::size_t retries) {
        const foundation::log::ScopedFunctionTrace trace(runnerLog(), "sendToMsgThread",
                                                         kRunnerSource, __LINE__);
        // Each call backs off on its own: 50 ms, doubled after each sleep.
        std::chrono::milliseconds delay(50);
        detail::Packet* raw = packet.get();
        for (;;) {
            if (PostThreadMessageA(thread, kPacketMessage, reinterpret_cast<WPARAM>(raw), 0)) {
                packet.release();  // the message owns it now
                return;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_NOT_ENOUGH_QUOTA && retries > 0) {
                --retries;
                detail::sleepFor(delay);
                delay *= 2;
                continue;
            }
            if (error == ERROR_INVALID_THREAD_ID) {
                throw std::runtime_error("services::system_events - thread ID not valid.");
            }
            if (error == ERROR_NOT_ENOUGH_QUOTA) {
                throw std::runtime_error("services::system_events - Windows message queue is full");
            }
            char code[16];
            std::snprintf(code, sizeof code, "0x%x", error);
            throw std::runtime_error(std::string("services::system_events - unknown error code: ") +
                                     code);
        }
    }

    const std::uint64_t fTicket;
    const HHOOK fHook;
};

namespace {

// Start and stop only; posting reads gTicket.
std::atomic<std::shared_ptr<TaskRunner>> gRunner;

LRESULT msgQueueCallback(int code, WPARAM wParam, LPARAM lParam) {
    const foundation::log::ScopedFunctionTrace trace(runnerLog(), "msgQueueCallback", kRunnerSource,
                                                     __LINE__);
    if (runnerLog().is_enabled(2)) {
        runnerLog().write(2, " code=" + std::to_string(code) + " wParam=" + std::to_string(wParam) +
                                 " lParam=" + std::to_string(lParam));
    }
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && msg != nullptr && wParam == PM_REMOVE &&
        msg->message == kPacketMessage) {
        if (runnerLog().is_enabled(4)) {
            runnerLog().write(4, "Executing Packet");
        }
        std::unique_ptr<detail::Packet> packet(reinterpret_cast<detail::Packet*>(msg->wParam));
        if (packet) {
            try {
                packet->execute();
            } catch (const std::exception& e) {
                // The failure stays on this side of the message loop.
                if (runnerLog().is_enabled(256)) {
                    runnerLog().write(256, std::string("Packet failed: ") + e.what());
                }
            } catch (...) {
                if (runnerLog().is_enabled(256)) {
                    runnerLog().write(256, "Packet failed");
                }
            }
        }
        return 0;
    }
    if (runnerLog().is_enabled(4)) {
        runnerLog().write(4, "Calling next hook");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void detail::enqueuePacket(std::unique_ptr<Packet> packet) {
    const std::uint64_t ticket = gTicket.load(std::memory_order_acquire);
    if (ticket == 0) {
        throw std::logic_error("services::system_events - no task runner is running.");
    }
    TaskRunner::enqueue(ticket, std::move(packet));
}

namespace thisthread::friendAccess {

void startTaskRunner() {
    const foundation::log::ScopedFunctionTrace trace(
        managementLog(), "startTaskRunner", "services/system_events/win64/taskRunnerManagement",
        __LINE__);
    kqCreateMessageQueue();
    stopTaskRunner();
    auto runner = std::make_shared<TaskRunner>(GetCurrentThreadId());
    if (!runner->hooked()) {
        throw std::runtime_error("services::system_events - the message hook cannot be installed.");
    }
    const std::uint64_t ticket = runner->ticket();
    gRunner.store(std::move(runner), std::memory_order_release);
    gTicket.store(ticket, std::memory_order_release);
}

void stopTaskRunner() {
    const foundation::log::ScopedFunctionTrace trace(
        managementLog(), "stopTaskRunner", "services/system_events/win64/taskRunnerManagement",
        __LINE__);
    // The runner goes here: its hook is removed and its queued packets destroyed.
    gRunner.exchange(nullptr, std::memory_order_acq_rel);
}

bool isOsEventThread() {
    const std::uint64_t ticket = gTicket.load(std::memory_order_acquire);
    return ticket != 0 && threadOf(ticket) == GetCurrentThreadId();
}

}  // namespace thisthread::friendAccess
}  // namespace services::system_events

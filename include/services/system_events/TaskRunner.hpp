#pragma once

// Work packets run on the thread that owns the environment's message queue
// (the OS event thread): any thread posts a packet, the thread's message
// loop runs it when it removes the packet's message (0x713).

#include <functional>
#include <memory>

#include <services/export.hpp>

namespace services::system_events {

namespace detail {

// A unit of work; defined by the callers of enqueuePacket.
class SERVICES_API Packet {
  public:
    Packet() = default;
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;
    // Runs once, on the OS event thread.
    virtual void execute() = 0;
    virtual ~Packet();
    // Before posting: whether the runner that took the packet still runs.
    virtual void setAliveCheck(std::function<bool()> alive) = 0;
};

// Posts the packet to the OS event thread: retried while its queue is full
// (sleeping 50 ms, doubling, at most 10 times), std::runtime_error after.
// Without a runner: std::logic_error. The packet is destroyed whenever it
// cannot be posted.
SERVICES_API void enqueuePacket(std::unique_ptr<Packet> packet);

}  // namespace detail

inline constexpr unsigned kPacketMessage = 0x713;

namespace thisthread::friendAccess {

// Makes the calling thread (which must run a message loop) the OS event
// thread; std::runtime_error, and nothing stored, when its hook cannot be
// installed. A runner already running is stopped first.
SERVICES_API void startTaskRunner();
// Stops the runner: its hook is removed and packets still queued for it are
// taken out of the queue and destroyed unrun. Nothing without a runner.
SERVICES_API void stopTaskRunner();
// Whether the calling thread is the OS event thread.
SERVICES_API bool isOsEventThread();

}  // namespace thisthread::friendAccess

}  // namespace services::system_events

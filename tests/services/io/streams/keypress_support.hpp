#pragma once

// Shared by the key-press tests: the local event manager, its count of
// key-press subscriptions, and a callback that records keys.

#include <cstddef>
#include <functional>
#include <vector>

#include <boost/none.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <services/io/streams/KeyPressEvent.hpp>

namespace keypress_test {

using Keys = std::vector<int>;

inline foundation::msg_svc::eventmgr::EventMgr& localManager() {
    return *ovutil::eventmgr::createLocalEventMgr(boost::none);
}

inline std::size_t keyPressSubscriptions() {
    return foundation::msg_svc::eventmgr::subscriptionCount<services::io::KeyPressEvent>(
        localManager());
}

// A callback that appends every key it receives to `keys`.
inline std::function<void(char)> into(Keys& keys) {
    return [&keys](char ch) { keys.push_back(ch); };
}

}  // namespace keypress_test

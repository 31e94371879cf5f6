#pragma once
// Calls `stop` once when the process is asked to end: SIGINT or SIGTERM, or Ctrl+C and the
// console closing on Windows. One per process, made before any other thread starts.

#include <functional>

namespace brewnest::cloud {

class StopSignal {
public:
    explicit StopSignal(std::function<void()> stop);
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;
};

} // namespace brewnest::cloud

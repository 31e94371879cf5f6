#pragma once
// A receipt printer on 127.0.0.1 for tests: takes raw jobs on a port of its own, one connection
// at a time as printers do, and keeps every connection's bytes. It answers the real-time status
// request (DLE EOT 2, DLE EOT 4) with the two bytes it is given, or stays silent. It can also
// accept and never read, or never accept at all (its backlog full, so connecting times out).

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brewnest::testing {

class LoopbackPrinter {
public:
    enum class Mode { prints, never_reads, never_accepts };
    using StatusBytes = std::optional<std::array<unsigned char, 2>>;
    static constexpr std::array<unsigned char, 2> READY = { 0x12, 0x12 };

    explicit LoopbackPrinter(Mode mode = Mode::prints, StatusBytes status = READY);
    ~LoopbackPrinter();
    LoopbackPrinter(const LoopbackPrinter &) = delete;
    LoopbackPrinter &operator=(const LoopbackPrinter &) = delete;

    int port() const { return port_; }
    // "socket://127.0.0.1:PORT", the printer setting that names it.
    std::string target() const;
    // The bytes of every closed connection, in order, once there are `count` (or after 15 s).
    std::vector<std::string> connections(std::size_t count) const;

private:
    void _serve();
    void _take(int client);

    Mode mode_;
    StatusBytes status_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = { -1, -1 };
    std::vector<int> held_; // never-read connections and the backlog fillers, closed at the end
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> connections_;
    std::thread thread_;
};

} // namespace brewnest::testing

// HiTimer: the system's stopwatch on the performance counter.
//
// The read/write tests time every command and whole runs with it; the path forms of the drive
// operations wait between open attempts with it. Its waits keep the calling thread's message
// loop running, so a wait on the main thread does not freeze the window, and sleep while there
// is nothing to serve, so no wait keeps a core busy.
#pragma once

#include <atomic>
#include <cstdint>

class HiTimer {
public:
    HiTimer();
    ~HiTimer();
    HiTimer(const HiTimer&) = delete;
    HiTimer& operator=(const HiTimer&) = delete;

    // Starts timing; the accumulated ticks stay (or are cleared first when `reset` is true).
    void Start();
    void Start(bool reset);
    // Ends the running interval and adds it to the accumulated ticks. Does nothing on a
    // stopped stopwatch.
    void Stop();
    // Stops a running stopwatch and clears the accumulated ticks.
    void Reset();
    // Seconds of the running interval (0.0 when stopped).
    double Elapsed();
    // Seconds of all intervals since the last reset; while running, the running interval up
    // to the last reading taken by Stop or Elapsed.
    double Total() const;
    // Waits while serving the thread's messages as they come (ProcessMessagesUntil), sleeping
    // in between; Abort ends a running wait.
    void WaitSeconds(double seconds);
    void WaitMilliseconds(double milliseconds);
    // Ends a running wait, waking it if it sleeps; may be called from another thread.
    void Abort();

    bool Running() const { return start != 0; }
    bool NoCounter() const { return noCounter != 0; }

private:
    int64_t Now() const;
    // Waits until Elapsed() * unitsPerSecond reaches `length`, or an abort.
    void Wait(double length, double unitsPerSecond);

    int64_t frequency = 0;     // counter ticks per second
    int64_t start = 0;         // counter value at the last start; 0 means stopped
    int64_t lastReading = 0;   // counter value read by the last Stop or Elapsed
    int64_t accumulated = 0;   // ticks of all finished intervals since the last reset
    int64_t overhead = 0;      // ticks of one start-and-stop pair, measured at construction
    uint8_t noCounter = 0;     // 1: no performance counter; the tick count stands in
    std::atomic<uint8_t> abort{0};  // 1 ends a running wait
};

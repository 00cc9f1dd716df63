#pragma once
// Other workstations played by forked child processes. A child never returns
// into the test program: it ends with an exit status that says how it went.

#include <sys/types.h>

#include <functional>
#include <type_traits>

namespace bp::test {

/// Exit status of a station whose body threw (the reason goes to stderr).
inline constexpr int kStationThrew = 99;

/// Runs body in a child process; the child exits with body's result.
pid_t startStationProcess(const std::function<int()>& body);

/// Starts a station. A body returning bool exits 0 for true and 1 for false;
/// one returning int exits with that number.
template <class F> pid_t startStation(F body) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&>, bool>)
        return startStationProcess([&body] { return body() ? 0 : 1; });
    else
        return startStationProcess([&body] { return static_cast<int>(body()); });
}

/// Waits for the station to end: its exit status, or 100 + the signal that
/// ended it.
int stationExit(pid_t pid);

/// Waits for the station; true when it exited with status 0.
inline bool stationOk(pid_t pid) {
    return stationExit(pid) == 0;
}

} // namespace bp::test

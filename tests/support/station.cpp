/*
 * Forks a child to play another workstation and lets the parent collect how it ended.
 */
#include "station.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace bp::test {

pid_t startStationProcess(const std::function<int()>& body) {
    std::fflush(nullptr); // buffered output must not be written twice
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int status = kStationThrew;
    try {
        status = body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "station failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "station failed\n");
    }
    std::fflush(nullptr);
    ::_exit(status);
}

int stationExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A station killed by signal 9, for example, reports 109.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace bp::test

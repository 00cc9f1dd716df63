// Linked into every test program: the environment the tests expect, also when
// a test binary is started by hand rather than by CTest.
#include <cstdlib>

namespace {
const bool kEnvironmentSet = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("BP_SOURCE_DIR", BP_SOURCE_DIR_DEFAULT, 0);
    ::setenv("BP_BINARY_DIR", BP_BINARY_DIR_DEFAULT, 0);
    return true;
}();
} // namespace

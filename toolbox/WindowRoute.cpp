/*
 * Builds a drive's route for window commands: 60-second timeout, direct requests, no port I/O.
 */
#include "toolbox/WindowRoute.h"

namespace {

constexpr int kWindowTimeoutSeconds = 60;

}  // namespace

RouteTail WindowRoute(_HARD_DRIVE& drive) {
    RouteTail route = RouteTailOf(drive);
    route.timeoutSeconds = kWindowTimeoutSeconds;
    route.buffered = 0;
    route.usePortIo = 0;
    return route;
}

// Stand-ins for the test bodies that are not built yet: each reports "Execution Fail" without
// touching the target. A body replaces its stand-in here when it is written.
#include "tests/TestBodies.h"

#include "device/Message.h"

uint8_t RandomWriteBody(TestRun&) { return ResultRow::ExecutionFail; }

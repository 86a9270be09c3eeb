// The bodies of the four read/write tests, each run by its entry point on an open target.
// Each returns the test's result, a row of the result table.
#pragma once

#include <cstdint>

struct TestRun;

uint8_t SeqReadBody(TestRun& run);       // test kind 1
uint8_t SeqWriteBody(TestRun& run);      // test kind 2
uint8_t RandomReadBody(TestRun& run);    // test kind 3
uint8_t RandomWriteBody(TestRun& run);   // test kind 4

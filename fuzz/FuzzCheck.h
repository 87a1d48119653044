#pragma once

#include "tests/snmp_codec/BerWellFormed.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

// A broken promise of the codec found by a fuzzer: stop as a crash would,
// so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

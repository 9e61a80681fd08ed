// Precompiled for every test object: the project's common headers and the test framework.
#pragma once
#include "ox_pch.h"
#ifdef __cplusplus
#include <gtest/gtest.h>
#endif

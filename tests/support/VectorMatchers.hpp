#pragma once

// Compares vectors by component value (0.0 equals -0.0), for results whose sign of zero is an
// accident of the arithmetic; Vector3 equality itself compares bit patterns.

#include "math/Vector3.hpp"

#include <gtest/gtest.h>

inline testing::AssertionResult sameValues(const zid::Vector3& actual, const zid::Vector3& expected)
{
    if (actual.x == expected.x && actual.y == expected.y && actual.z == expected.z)
    {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "got (" << actual.x << ", " << actual.y << ", " << actual.z << "), expected (" << expected.x
           << ", " << expected.y << ", " << expected.z << ")";
}

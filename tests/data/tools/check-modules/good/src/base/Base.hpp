/*
 * Declares base and supplies int32_t to Top.hpp through cstdint.
 */
#pragma once
#include <cstdint>
int32_t base();

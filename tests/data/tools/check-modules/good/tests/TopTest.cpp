#include "top/Top.hpp"

#include "base/Base.hpp"
#include "support/NotInTheSourceTree.hpp"

#include <gtest/gtest.h>

#include "base/Base.hpp"
#include "top/Top.hpp"
#include "support/NotInTheSourceTree.hpp"
#include <gtest/gtest.h>

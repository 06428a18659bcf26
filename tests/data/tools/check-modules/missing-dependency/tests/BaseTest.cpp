#include "base/Base.hpp"

#include "support/FakeTop.hpp"

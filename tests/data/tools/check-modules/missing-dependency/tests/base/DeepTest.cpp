#include "support/FakeTop.hpp"

#pragma once
#include "top/Top.hpp"

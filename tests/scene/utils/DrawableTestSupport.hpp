#pragma once

// The drawable tests' names for the shared quad-recording batch. Textures for the drawables come
// from the recording GL table of the 2-D drawing tests.

#include "graphics/g2d/G2dCpuSupport.hpp"
#include "support/QuadRecordingBatch.hpp"

namespace zid::drawabletest
{

using Quad = testing::Quad;
using QuadRecordingBatch = testing::QuadRecordingBatch;

} // namespace zid::drawabletest

#pragma once

// Explicit release of what an object owns: GL objects, native memory, audio objects, threads.
// Nothing is released implicitly (destructors never call GL or OpenAL, whose context may be
// gone); every owner calls `dispose` once when it is done. Implementations make a second call
// do nothing.

namespace zid
{

class Disposable
{
public:
    virtual ~Disposable() = default;

    virtual void dispose() = 0;
};

} // namespace zid

// Binds zid::NativeOps to the native operations linked into this program, for tests and fuzz
// targets that do not load the shared library.

#include "utils/NativeOps.hpp"

namespace zid
{

void NativeOps::bindStatic()
{
    NativeOps ops{
#define ZID_NATIVE_STATIC(name, result, parameters) &zid_##name,
        ZID_NATIVE_OPERATIONS(ZID_NATIVE_STATIC)
#undef ZID_NATIVE_STATIC
    };
    publish(ops);
}

} // namespace zid

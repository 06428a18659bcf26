#pragma once

// The one table through which engine code reaches the operations of the native library "zid".
//
// Until something binds it, every entry points at a stand-in that raises ZidRuntimeException
// naming the operation, so a native call before ZidNativesLoader::load fails clearly instead of
// calling through a null pointer. ZidNativesLoader::load binds the table from the library it has
// loaded; tests and fuzz targets that link the operations directly call bindStatic (defined by the
// zid_native_static library) instead.
//
// Threads: binding publishes a complete new table atomically; a reader sees either the old or the
// new table, never a mix. Tables are kept for the life of the process (there are a handful).

#include "native/ZidNative.h"

namespace zid
{

struct NativeOps
{
#define ZID_NATIVE_MEMBER(name, result, parameters) result(*name) parameters;
    ZID_NATIVE_OPERATIONS(ZID_NATIVE_MEMBER)
#undef ZID_NATIVE_MEMBER

    // The table in force.
    static const NativeOps& get() noexcept;

    // Binds every entry point from a library opened with dlopen. Throws
    // SharedLibraryLoadRuntimeException "Native library is missing the entry point " + symbol when
    // one is absent; the table in force then stays.
    static void bindLibrary(void* handle);

    // Binds the operations linked into this program; needs the zid_native_static library.
    static void bindStatic();

    // Puts the raising stand-ins back.
    static void unbind() noexcept;

    // Whether the table in force is a bound one.
    static bool isBound() noexcept;

private:
    // Makes a copy of `ops` the table in force.
    static void publish(const NativeOps& ops);
};

} // namespace zid

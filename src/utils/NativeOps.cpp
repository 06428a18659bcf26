#include "utils/NativeOps.hpp"

#include "utils/Errors.hpp"
#include "utils/SharedLibraryLoadRuntimeException.hpp"

#include <atomic>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace zid
{
namespace
{

enum class Op
{
#define ZID_NATIVE_INDEX(name, result, parameters) name,
    ZID_NATIVE_OPERATIONS(ZID_NATIVE_INDEX)
#undef ZID_NATIVE_INDEX
};

// Indexed by Op: both expand the same list, so position n is the same operation in each.
constexpr const char* SYMBOLS[] = {
#define ZID_NATIVE_SYMBOL(name, result, parameters) "zid_" #name,
    ZID_NATIVE_OPERATIONS(ZID_NATIVE_SYMBOL)
#undef ZID_NATIVE_SYMBOL
};

// The stand-in of one operation: same signature, raises.
template <Op op, typename Signature> struct Unbound;
// The operation is a template argument so that two with the same signature still get separate
// functions, each naming its own symbol.
template <Op op, typename Result, typename... Args> struct Unbound<op, Result(Args...)>
{
    static Result call(Args...)
    {
        throw ZidRuntimeException(std::string("Native library \"zid\" not loaded: ") +
                                  SYMBOLS[static_cast<int>(op)] +
                                  " was called before ZidNativesLoader::load()");
    }
};

constexpr NativeOps UNBOUND = {
#define ZID_NATIVE_STANDIN(name, result, parameters) &Unbound<Op::name, result parameters>::call,
    ZID_NATIVE_OPERATIONS(ZID_NATIVE_STANDIN)
#undef ZID_NATIVE_STANDIN
};

struct Tables
{
    std::mutex lock;
    // Every table ever bound; a deque keeps the addresses of the earlier ones stable.
    std::deque<NativeOps> bound;
    std::atomic<const NativeOps*> current{&UNBOUND};
};

Tables& tables()
{
    static Tables instance;
    return instance;
}

} // namespace

void NativeOps::publish(const NativeOps& ops)
{
    Tables& t = tables();
    const std::lock_guard<std::mutex> guard(t.lock);
    t.bound.push_back(ops);
    // The store comes after the copy is complete; its release pairs with the acquire in get(), so
    // a reader that sees the address also sees the filled entries.
    t.current.store(&t.bound.back(), std::memory_order_release);
}

const NativeOps& NativeOps::get() noexcept
{
    return *tables().current.load(std::memory_order_acquire);
}

void NativeOps::bindLibrary(void* handle)
{
    // A throw during the lookups discards this local copy before publish() runs.
    NativeOps ops = UNBOUND;
#define ZID_NATIVE_LOOKUP(name, result, parameters)                                                          \
    {                                                                                                        \
        void* symbol = handle != nullptr ? dlsym(handle, "zid_" #name) : nullptr;                            \
        if (symbol == nullptr)                                                                               \
        {                                                                                                    \
            throw SharedLibraryLoadRuntimeException("Native library is missing the entry point zid_" #name); \
        }                                                                                                    \
        ops.name = reinterpret_cast<result(*) parameters>(symbol);                                           \
    }
    ZID_NATIVE_OPERATIONS(ZID_NATIVE_LOOKUP)
#undef ZID_NATIVE_LOOKUP
    publish(ops);
}

void NativeOps::unbind() noexcept
{
    // Only the pointer moves; bound tables stay in the deque, so references handed out earlier by
    // get() remain valid.
    tables().current.store(&UNBOUND, std::memory_order_release);
}

bool NativeOps::isBound() noexcept
{
    return tables().current.load(std::memory_order_acquire) != &UNBOUND;
}

} // namespace zid

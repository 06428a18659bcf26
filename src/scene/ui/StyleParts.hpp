#pragma once

// What a style record owns itself: its own default colours and the duplicates its copy
// constructor makes (colours, nested styles). Every other field of a record refers to an object
// that someone else keeps alive (a skin, the game). A copy of the holder starts empty, because the
// record's copy constructor decides what it duplicates; moving keeps the parts where they are, so
// the record's pointers stay valid. Main thread only.

#include <memory>
#include <utility>
#include <vector>

namespace zid
{

class StyleParts
{
public:
    StyleParts() = default;
    StyleParts(const StyleParts&) noexcept {}
    StyleParts& operator=(const StyleParts&) = delete;
    StyleParts(StyleParts&&) noexcept = default;
    StyleParts& operator=(StyleParts&&) noexcept = default;
    ~StyleParts() = default;

    // A new object of the holder's own, equal to `value`.
    template <typename T> T* make(const T& value)
    {
        std::unique_ptr<T> made = std::make_unique<T>(value);
        T* raw = made.get();
        parts.emplace_back(made.release(), [](void* part) { delete static_cast<T*>(part); });
        return raw;
    }

    // A duplicate of `source` of the holder's own, or none for none.
    template <typename T> T* copyOf(const T* source) { return source == nullptr ? nullptr : make(*source); }

private:
    std::vector<std::unique_ptr<void, void (*)(void*)>> parts;
};

} // namespace zid

#pragma once

// Owns what the current scene's screens put on the two stages: widgets, styles, drawables and
// listeners (the scene graph owns none of them). A scene change clears both stages and retires
// everything held; the retired objects are destroyed at the start of the next frame, never inside
// the input dispatch that changed the scene (a scene change usually runs in the clicked button's
// own listener, which must outlive its call). Objects are destroyed in the reverse order of
// keeping, so listeners and widgets go before the styles they point at. Main thread only.

#include <memory>
#include <utility>
#include <vector>

namespace skyloftball
{

class SceneOwner
{
public:
    SceneOwner() = default;
    SceneOwner(const SceneOwner&) = delete;
    SceneOwner& operator=(const SceneOwner&) = delete;
    ~SceneOwner()
    {
        destroyRetired();
        retire();
        destroyRetired();
    }

    // Takes `object` for the current scene and returns it.
    template <typename T> T* keep(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        current.push_back(std::make_unique<Held<T>>(std::move(object)));
        return raw;
    }
    // Moves everything held to the retired list (a scene change).
    void retire()
    {
        for (auto& held : current)
        {
            retired.push_back(std::move(held));
        }
        current.clear();
    }
    // Destroys the retired objects, newest first (the start of a frame).
    void destroyRetired()
    {
        while (!retired.empty())
        {
            retired.pop_back();
        }
    }
    size_t heldCount() const noexcept { return current.size(); }
    size_t retiredCount() const noexcept { return retired.size(); }

private:
    struct Holder
    {
        virtual ~Holder() = default;
    };
    template <typename T> struct Held : Holder
    {
        explicit Held(std::unique_ptr<T> object_) : object(std::move(object_)) {}
        std::unique_ptr<T> object;
    };

    std::vector<std::unique_ptr<Holder>> current;
    std::vector<std::unique_ptr<Holder>> retired;
};

} // namespace skyloftball

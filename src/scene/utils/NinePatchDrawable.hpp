#pragma once

// A drawable that draws a nine-patch: corners at their size, edges and centre stretched. Its
// minimum size is the patch's total size and its insets are the patch's pads.
//
// Ownership: the patch is shared. One handed in as a plain pointer is not owned; the tinted
// copies make their own patch and own it jointly with their copies. Main thread only.

#include "scene/utils/BaseDrawable.hpp"
#include "scene/utils/TransformDrawable.hpp"

#include <memory>

namespace zid
{

class Color;
class NinePatch;

class NinePatchDrawable : public BaseDrawable, public TransformDrawable
{
public:
    // No patch; set one before drawing.
    NinePatchDrawable() = default;
    // setPatch(patch); the patch is not owned.
    explicit NinePatchDrawable(NinePatch* patch);
    // The sizes and name of `drawable` and the same shared patch; nothing is recomputed.
    NinePatchDrawable(const NinePatchDrawable& drawable);
    NinePatchDrawable& operator=(const NinePatchDrawable&) = delete;
    ~NinePatchDrawable() override = default;

    // The patch filling the rectangle, tinted by the patch colour times the batch colour. Does
    // nothing without a patch.
    void draw(Batch& batch, float x, float y, float width, float height) override;
    // The patch's transformed draw. Does nothing without a patch.
    void draw(Batch& batch, float x, float y, float originX, float originY, float width, float height,
              float scaleX, float scaleY, float rotation) override;

    // Stores the patch (not owned); a present one sets the minimum size to its total size and the
    // insets to its pads.
    virtual void setPatch(NinePatch* patch_);
    virtual NinePatch* getPatch() const { return patch; }

    // A copy (name, insets, minimum size) whose patch is a new one over the same texture with the
    // tint as its colour. The copied sizes stay as they were. The caller owns it.
    virtual std::unique_ptr<NinePatchDrawable> tint(const Color& tint) const;

private:
    NinePatch* patch = nullptr;
    std::shared_ptr<NinePatch> ownedPatch;
};

} // namespace zid

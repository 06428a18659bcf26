#pragma once

// A progress bar the user sets with a pointer: a press puts the knob under the pointer, a drag
// moves it, and the release ends the drag with a change event, so a listener always hears the end
// of a drag (isDragging() is already false then). A pointer's value passes, in this order, the
// inverse curve, the snap values (unless shift is held), the step grid, the range and the change
// event. The drawables switch to their Down variants while dragged and Over while hovered.
//
// Owns its drag listener (a member); the style, the curves and nothing else are shared. Main
// thread only.

#include "scene/InputListener.hpp"
#include "scene/ui/ProgressBar.hpp"
#include "scene/ui/SliderStyle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zid
{

class Slider : public ProgressBar
{
public:
    using SliderStyle = zid::SliderStyle;

    class KnobDragListener : public InputListener
    {
    public:
        explicit KnobDragListener(Slider& slider_) noexcept : slider(slider_) {}
        bool touchDown(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;
        void touchDragged(InputEvent& event, float x, float y, int32_t pointer) override;
        void touchUp(InputEvent& event, float x, float y, int32_t pointer, int32_t button) override;
        void enter(InputEvent& event, float x, float y, int32_t pointer, Actor* fromActor) override;
        void exit(InputEvent& event, float x, float y, int32_t pointer, Actor* toActor) override;

    private:
        Slider& slider;
    };

    // The progress bar's argument errors; "style cannot be null." for a null style.
    Slider(float min_, float max_, float stepSize_, bool vertical_, const SliderStyle* style_);
    // The skin's SliderStyle named "default-vertical" or "default-horizontal".
    Slider(float min_, float max_, float stepSize_, bool vertical_, Skin& skin);
    Slider(float min_, float max_, float stepSize_, bool vertical_, Skin& skin,
           const std::u16string& styleName);
    ~Slider() override;
    Slider(const Slider&) = delete;
    Slider& operator=(const Slider&) = delete;

    // Throws ArgumentError "style cannot be null." and, for a plain progress bar style,
    // "style must be a SliderStyle.".
    void setStyle(const ProgressBarStyle* style_) override;
    const SliderStyle& getStyle() const override { return *sliderStyle; }
    bool isOver() const { return mouseOver; }
    bool isDragging() const { return draggingPointer != -1; }
    // The only mouse button that starts a drag; −1 accepts every one.
    void setButton(int32_t button_) { button = button_; }
    // Throws ArgumentError "values cannot be empty." for an empty list (keeping the old values);
    // none switches snapping off.
    void setSnapToValues(float threshold_, std::optional<std::vector<float>> values);
    const std::optional<std::vector<float>>& getSnapToValues() const { return snapValues; }
    float getSnapToValuesThreshold() const { return threshold; }
    void setVisualInterpolationInverse(const Interpolation& curve) { visualInterpolationInverse = &curve; }
    // Step and range apply; snap values do not.
    void setVisualPercent(float percent);

    // The nearest snap value within the threshold (the earliest among equally near ones), else
    // the value itself.
    virtual float snap(float value_) const;
    // A pointer in the slider's coordinates to a value; true when the value changed.
    bool calculatePositionAndValue(float x_, float y_);

protected:
    Drawable* getBackgroundDrawable() const override;
    Drawable* getKnobDrawable() const override;
    Drawable* getKnobBeforeDrawable() const override;
    Drawable* getKnobAfterDrawable() const override;

private:
    Drawable* pick(Drawable* disabledVariant, Drawable* down, Drawable* over, Drawable* plain) const;
    void fireChangeEvent();

    const SliderStyle* sliderStyle = nullptr;
    KnobDragListener dragListener{*this};
    int32_t button = -1;
    int32_t draggingPointer = -1;
    bool mouseOver = false;
    const Interpolation* visualInterpolationInverse = nullptr;
    std::optional<std::vector<float>> snapValues;
    float threshold = 0.0f;
};

} // namespace zid

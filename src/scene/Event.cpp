/*
 * Keeps an event's delivery state in plain fields: the setters store what they get unchecked, and
 * the three outcome flags, once raised, fall again only through reset().
 */
#include "scene/Event.hpp"

namespace zid
{

void Event::handle()
{
    handled = true;
}

// Writes the flags directly instead of calling stop() and handle(), so a subclass override of
// either does not run here.
void Event::cancel()
{
    cancelled = true;
    stopped = true;
    handled = true;
}

void Event::stop()
{
    stopped = true;
}

void Event::reset()
{
    stage = nullptr;
    targetActor = nullptr;
    listenerActor = nullptr;
    capture = false;
    // Unlike the other flags this goes back to true, so a reused event bubbles.
    bubbles = true;
    handled = false;
    stopped = false;
    cancelled = false;
}

Actor* Event::getTarget() const
{
    return targetActor;
}

void Event::setTarget(Actor* targetActor_)
{
    targetActor = targetActor_;
}

Actor* Event::getListenerActor() const
{
    return listenerActor;
}

void Event::setListenerActor(Actor* listenerActor_)
{
    listenerActor = listenerActor_;
}

bool Event::getBubbles() const
{
    return bubbles;
}

void Event::setBubbles(bool bubbles_)
{
    bubbles = bubbles_;
}

bool Event::isHandled() const
{
    return handled;
}

bool Event::isStopped() const
{
    return stopped;
}

bool Event::isCancelled() const
{
    return cancelled;
}

bool Event::isCapture() const
{
    return capture;
}

void Event::setCapture(bool capture_)
{
    capture = capture_;
}

Stage* Event::getStage() const
{
    return stage;
}

void Event::setStage(Stage* stage_)
{
    stage = stage_;
}

} // namespace zid

/*
 * Steps tweens: execTween measures how long a tween has run from its start time, applyTween sets
 * the entity's position, alpha, rotation or scale for that time, and the result tells
 * NEntity::execTweens whether to drop it. Position eases in and out, while alpha, rotation and
 * scale change linearly through scalarAt. In skip progress every tween jumps to its end value and
 * counts as finished. Before turning or zooming, each drawable's origin is moved to the centre of
 * the entity's reference size with setOriginKeepPlace, so it turns and zooms about its centre
 * without moving.
 */
#include "scene/Tween.hpp"

#include "base/Clock.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/Services.hpp"
#include "registry/SysVars.hpp"

#include <cmath>

namespace crv {

namespace {
bool skipping() {
    const auto* vars = Services::SysVars();
    return vars && vars->textProgressMode == 2;
}
// The value a fade, rotation or zoom has after elapsed ms.
double scalarAt(const Tween& tween, double elapsed) {
    // A zero duration gives the end value directly, with no division by zero in linearTween.
    if (tween.duration == 0.0)
        return tween.endValue;
    // Example: start 255, end 0, duration 1000 ms, 250 ms elapsed gives 255 + (-255) * 0.25 =
    // 191.25.
    return linearTween(elapsed, tween.startValue, static_cast<double>(tween.endValue) - tween.startValue,
                       tween.duration);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Easing

double linearTween(double t, double b, double c, double d) {
    // Past the duration the end value holds; at exactly d the formula gives it too.
    if (t > d)
        return b + c;
    return t / d * c + b;
}

double easeInOutQuad(double t, double b, double c, double d) {
    if (t > d)
        return b + c;
    // Time is counted in half-durations: the first half accelerates, the second decelerates. With
    // b 0, c 100, d 1000: t 250 gives 12.5 and t 750 gives 87.5.
    t /= d / 2.0;
    if (t < 1.0)
        return c / 2.0 * t * t + b;
    const double u = t - 1.0;
    return -c / 2.0 * ((u - 2.0) * u - 1.0) + b;
}

// ---------------------------------------------------------------------------------------------
// Stepping

bool Tween::execTween(Tweenable* entity, Tween& tween, int triggerLine) {
    if (!entity)
        return true;
    if (!(tween.duration >= 0.0)) // negative or NaN: inert until trimmed or cleared
        return false;
    // Elapsed time in the clock's own 32-bit arithmetic, so a wrap of the clock does not make it
    // negative.
    const std::uint32_t now = timeGetTime();
    // Example: start 4294967000 and now 200 give now - start = 496 ms after the 32-bit wrap.
    const auto start = static_cast<std::uint32_t>(static_cast<std::int64_t>(tween.startTime));
    const double elapsed = static_cast<double>(static_cast<std::uint32_t>(now - start));
    bool finished = false;
    // A tween without duration ends at its first step, whether or not the clock has ticked since it
    // started: otherwise an editor pass that reads it and a later colour line within the same
    // millisecond keeps it, and its next step undoes that line.
    if (tween.duration == 0.0 || elapsed > tween.duration) {
        OutputDebugStringN(L"[Tween::execTween] fin. name:%s, wanted-duration:%fms, real-duration:%fms, "
                           L"tween-triggerLine:%i \n",
                           entity->tweenName().c_str(), tween.duration, elapsed, triggerLine);
        finished = true;
    }
    // Applied on the finishing step as well, so the entity lands on the end values, which the
    // easing functions give once elapsed passes the duration.
    applyTween(entity, tween, elapsed);
    // In skip progress the tween finishes at its first step, however much time has passed.
    if (skipping())
        finished = true;
    return finished;
}

void Tween::applyTween(Tweenable* entity, const Tween& tween, double elapsed) {
    if (!entity)
        return;
    // Setting elapsed to the duration makes every value land on its end.
    if (skipping())
        elapsed = tween.duration;
    switch (tween.type) {
    case Position: {
        sf::Transformable* target = entity->currentTransformable();
        if (!target)
            return;
        // A zero-duration move jumps to the end position rather than easing.
        if (tween.duration == 0.0) {
            target->setPosition(tween.endPos);
            return;
        }
        const double x =
            easeInOutQuad(elapsed, tween.startPos.x, static_cast<double>(tween.endPos.x) - tween.startPos.x,
                          tween.duration);
        const double y =
            easeInOutQuad(elapsed, tween.startPos.y, static_cast<double>(tween.endPos.y) - tween.startPos.y,
                          tween.duration);
        target->setPosition(static_cast<float>(x), static_cast<float>(y));
        return;
    }
    case Alpha: {
        const sf::Color c = entity->getColor();
        // The cast truncates, so 191.25 becomes alpha 191.
        const int a = tween.duration == 0.0 ? tween.endValue : static_cast<int>(scalarAt(tween, elapsed));
        // The entity is hidden only during play, while fadedOut is called in both modes once alpha
        // reaches 0 or below.
        if (tween.hideAtEnd && tween.endValue == 0 && a == 0 && seam::playing())
            entity->hideAfterFade();
        entity->setColor(sf::Color(c.r, c.g, c.b, static_cast<std::uint8_t>(a)));
        if (tween.hideAtEnd && tween.endValue == 0 && a <= 0)
            entity->fadedOut();
        return;
    }
    case Rotation:
        // The origin is re-centred at every step before the rotation is set.
        for (sf::Transformable* drawable : centerTransformables(entity))
            drawable->setRotation(static_cast<float>(scalarAt(tween, elapsed)));
        return;
    case Scale:
        for (sf::Transformable* drawable : centerTransformables(entity)) {
            const float v = static_cast<float>(scalarAt(tween, elapsed));
            // The value is a percentage: 150 gives scale (1.5, 1.5).
            drawable->setScale(v / 100.f, v / 100.f);
        }
        return;
    default:
        OutputDebugStringN(L"[Tween::applyTween] WARNING. TweenType:%i is not handled \n", tween.type);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Transformables

void setOriginKeepPlace(sf::Transformable* transformable, sf::Vector2f newOrigin) {
    if (!transformable)
        return;
    // Shifting the position by the same amount as the origin keeps an unrotated, unscaled drawable
    // in place: origin (0, 0) to (50, 25) moves position (10, 10) to (60, 35).
    const sf::Vector2f shift = newOrigin - transformable->getOrigin();
    transformable->setOrigin(newOrigin);
    transformable->setPosition(transformable->getPosition() + shift);
}

std::vector<sf::Transformable*> centerTransformables(Tweenable* entity) {
    std::vector<sf::Transformable*> drawables;
    if (!entity)
        return drawables;
    sf::Vector2i reference;
    drawables = entity->tweenDrawables(reference);
    // Integer halving: a 201x100 reference gives origin (100, 50).
    const sf::Vector2f origin(static_cast<float>(reference.x / 2), static_cast<float>(reference.y / 2));
    for (sf::Transformable* drawable : drawables) {
        if (!drawable)
            break;
        setOriginKeepPlace(drawable, origin);
    }
    // Callers iterate the drawables: leave out the missing ones.
    std::erase(drawables, nullptr);
    return drawables;
}

sf::Transformable* stateTransformable(Tweenable* entity) {
    // Records a new state at the main parser's current line, as NSprite::newState does, and
    // returns it.
    return entity ? entity->stateTransformable(seam::mainLine()) : nullptr;
}

sf::Transformable* currentTransformable(Tweenable* entity) {
    return entity ? entity->currentTransformable() : nullptr;
}

} // namespace crv

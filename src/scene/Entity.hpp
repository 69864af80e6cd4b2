#pragma once
// Entities: everything the engine shows or plays. Every mutable property is a LineHistory so the
// editor can rewind the scene to any line.

#include "base/LineHistory.hpp"
#include "resources/ResourcePool.hpp"
#include "scene/Tween.hpp"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/Sprite.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
} // namespace pugi

namespace crv {

/** Entity kinds, stored as numbers in save slots. */
enum NType : std::uint8_t {
    NTYPE_NONE = 0,
    NTYPE_ALL = 1,
    NTYPE_CG = 2,
    NTYPE_BG = 3,
    NTYPE_TEXTBOX = 4,
    NTYPE_BUTTON = 5,
    NTYPE_SFX = 6,
    NTYPE_VOICE = 7,
    NTYPE_SYSBUTTON = 8,
    NTYPE_TRACKBAR = 9,
    NTYPE_CAMERA = 10,
    NTYPE_BACKLOG = 11,
    NTYPE_BGM = 12,
    NTYPE_WAITICON = 13,
    NTYPE_COUNT ///< the number of kinds (not a kind)
};

/** One displayed state of an image: an SFML sprite plus the pooled texture it shows. */
struct sSprite : public sf::Sprite {
    std::shared_ptr<Texture> m_pTexture;
    /** Binds the image file (relative to the images directory) from the texture pool; false
        (logged) leaves the state unchanged. */
    bool loadTexture(const std::wstring& filename);
};

/**
 * The base of every entity. Entities are owned through shared pointers; every mutable property is a
 * LineHistory so that the editor can rewind the scene to any line.
 */
class NEntity : public Tweenable {
public:
    /** Kind 0, no name, no layer entry (the camera and the backlog set their own kind). */
    NEntity();
    /** Kind and name fixed for life; layer recorded as the first layer entry. */
    NEntity(std::uint8_t kind, std::wstring name, int layer);
    virtual ~NEntity() = default;

    /** Every frame: steps tweens. */
    virtual void Update();
    /** Writes what rebuilding this entity needs into its save-slot element, beside what every entity
        writes (kind, name, camera, transform, colour); false when it lacks it, which abandons the
        save. Kinds that are not rebuilt keep this one: it logs the skip and writes nothing more.
        Rebuilding is the kind's row in its subsystem's list (scene/SlotKinds.hpp). */
    virtual bool writeSlot(pugi::xml_node node);
    /** Restores from the slot element what the kind's rebuild does not (after its transform and
        colour are restored). Nothing for most kinds. */
    virtual void readSlotLook(pugi::xml_node node);
    /** Draws the current state into the render target. */
    virtual void Draw(int line) = 0;
    /** The main-script line of the first state, or -1. */
    virtual int getCreatedLine() { return -1; }
    /** The current drawable sprite state, or null. */
    virtual sSprite* getCurrentSprite() { return nullptr; }
    /** Records a new current state for line and returns it, or null for kinds without sprites. */
    virtual sSprite* newState(int /*line*/) { return nullptr; }
    /** The script that created the entity (buttons), or empty. */
    virtual std::wstring getSrcScriptName() { return {}; }

    /** The current sprite's colour; an entity without one logs and gives (0, 0, 0, 0). Kinds with
        another drawable (text, audio volume as alpha) override. */
    sf::Color getColor() override;
    /** The base has no colour to set; kinds with one override. */
    void setColor(const sf::Color&) override {}

    /** Stops whatever the entity plays (audio kinds); called before the entity leaves the scene. */
    virtual void stopPlayback() {}

    // What tweens act on (scene/Tween.hpp); the base answers for kinds drawn as one sprite.
    const std::wstring& tweenName() const override { return name; }
    void hideAfterFade() override { setHidden(true); }
    /** The current sprite, centred on its texture rectangle. */
    std::vector<sf::Transformable*> tweenDrawables(sf::Vector2i& reference) override;
    sf::Transformable* currentTransformable() override { return getCurrentSprite(); }
    sf::Transformable* stateTransformable(int line) override { return newState(line); }

    bool isHidden() { return hidden.get(); }
    void setHidden(bool flag) { hidden.set(flag, false); }
    int getLayer() { return layer.get(); }
    void setLayer(int n) { layer.set(n, false); }
    std::uint8_t getType() const { return nType; }
    const std::wstring& getName() const { return name; }
    /** Drawn through the camera (true) or fixed on the screen: per line, as a later line that
        shows the entity again may say otherwise. */
    bool isInCamera() { return inCamera.get(); }
    void setInCamera(bool flag) { inCamera.set(flag, false); }
    void setShowInSaveScreenshot(bool flag) { showInSaveScreenshot = flag; }

    /** Stores tween under line's key (appended in game mode); in the editor and in skip progress it
        is stepped at once, so its effect shows without waiting for a frame. */
    void addTween(int line, Tween tween);
    /** Steps every tween in key order and drops the finished ones; in the editor, tweens started
        after editorLine are dropped (logged) without being stepped. */
    void execTweens(int editorLine);
    /** Drops every tween. */
    void clearTweens() { tweens.clear(); }
    /** The tween with the largest key, or null when none runs. */
    Tween* lastTween() { return tweens.empty() ? nullptr : &tweens.entries().rbegin()->second; }

    LineHistory<Tween> tweens;
    LineHistory<int> layer{-1};
    /** When the entity was last put at the end of a layer's list (created, shown again, moved to
        a layer), as a number that only grows: a rewind puts the lists back in this order. */
    LineHistory<std::uint64_t> placement{0};
    std::uint8_t nType = NTYPE_NONE;
    std::wstring name;
    std::wstring reserved;
    LineHistory<bool> inCamera{true};
    bool showInSaveScreenshot = true;
    LineHistory<bool> hidden{false};
    std::uint8_t creatorScriptType = 1;
};

/** Images: backgrounds, character images and the wait-input icon. */
class NSprite : public NEntity {
public:
    NSprite(std::uint8_t kind, std::wstring name, int layer);

    void Update() override;
    void Draw(int line) override;
    int getCreatedLine() override;
    sSprite* getCurrentSprite() override;
    sSprite* newState(int line) override;
    /** Backgrounds and images: the image file; false without one. */
    bool writeSlot(pugi::xml_node node) override;
    /** Sets the current sprite's colour. */
    void setColor(const sf::Color& colour) override;

    /** Binds an image to the current state; false (logged) leaves it unchanged. */
    bool loadTexture(const std::wstring& filename) { return m_SpriteStates.get().loadTexture(filename); }

    LineHistory<sSprite> m_SpriteStates;

private:
    bool m_missingTextureLogged = false;
};

/** The camera: its current state is never drawn; it only carries the transform that everything
    drawn inside the camera goes through. */
class NCamera : public NEntity {
public:
    NCamera();
    void Update() override;
    void Draw(int) override {}
    sSprite* getCurrentSprite() override { return &m_SpriteStates.get(); }
    /** The camera turns and zooms about the centre of the view. */
    std::vector<sf::Transformable*> tweenDrawables(sf::Vector2i& reference) override;
    sf::Transformable* stateTransformable(int line) override { return newCameraState(line); }
    /** Records a copy of the current state for line (later lines' states erased in the editor) and
        returns it. */
    sSprite* newCameraState(int line);

    LineHistory<sSprite> m_SpriteStates;
};

/** Loads the wait-input icon entity's image (Images/ + sysWaitInputIcon) through the texture pool,
    when the icon entity exists and an icon is named; a failed load is logged by the sprite. */
void LoadWaitInputIcon();

/** Stretches a sprite over the render window's view (backgrounds); a sprite that already has the
    view's size keeps scale (1, 1). */
void fitToView(sSprite& sprite);

/** Draws one sprite state into the render target, through the camera when inCamera is set, with
    the editor's bounding box when that display is on. */
void drawEntitySprite(const sSprite& sprite, bool inCamera);
/** Render states with the camera's transform when inCamera (and a camera exists), else the default. */
sf::RenderStates cameraStates(bool inCamera);
/** Draws the editor's bounding box: a rectangle of size placed with the origin, position and scale
    of placed (not its rotation), outlined inwards in colour. */
void drawBoundingBox(sf::Vector2f size, const sf::Transformable& placed, sf::Color colour,
                     const sf::RenderStates& states);

} // namespace crv

/*
 * Implements the entities' per-line state and drawing. Each mutable property lives in a
 * LineHistory, and while editing (a novel state exists and is not being played) states from the
 * re-run line onwards are erased, so the scene can be rebuilt to any line. Every Update override
 * finishes in NEntity::Update, which steps the entity's tweens through execTweens. NSprite and
 * NCamera keep sSprite states, and their current state is what tweens, colour calls and drawing
 * act on. Drawing goes through drawEntitySprite, which takes the camera's current transform from
 * cameraStates and can outline the sprite with drawBoundingBox.
 */
#include "scene/Entity.hpp"

#include "base/FrameRecorder.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/SlotFormat.hpp"
#include "scene/SlotKinds.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderWindow.hpp>

#include <cassert>

namespace crv {

namespace {
// Editing a novel: a novel state exists and it is not being played.
bool editing() {
    return Services::SysVars() && !seam::playing();
}
std::uint8_t currentScriptType() {
    return seam::currentScriptType();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// sSprite

bool sSprite::loadTexture(const std::wstring& filename) {
    const auto* vars = Services::SysVars();
    // Without a novel state the directory falls back to Images/, the same default SlotImageFile
    // uses to make paths relative again.
    const std::wstring dir = vars ? vars->images.dir : L"Images/";
    std::shared_ptr<Texture> texture;
    // The pool key is directory plus file name; on a failed lookup the state keeps its previous
    // texture and rectangle.
    if (!TexturePool().get(texture, dir + filename)) {
        OutputDebugStringN(L"texture does not exist:%s \n", filename.c_str());
        return false;
    }
    m_pTexture = texture;
    // Passing false keeps setTexture from resizing the rectangle; the next line sets it to the
    // whole texture, e.g. (0, 0, 1280, 720) for a 1280x720 image.
    setTexture(texture->texture, false);
    const auto size = texture->texture.getSize();
    setTextureRect(sf::IntRect(0, 0, static_cast<int>(size.x), static_cast<int>(size.y)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// NEntity

NEntity::NEntity() : creatorScriptType(currentScriptType()) {}

NEntity::NEntity(std::uint8_t kind, std::wstring entityName, int layerNumber)
    : nType(kind), name(std::move(entityName)), creatorScriptType(currentScriptType()) {
    layer.set(layerNumber, false);
}

void NEntity::readSlotLook(pugi::xml_node) {}

bool NEntity::writeSlot(pugi::xml_node) {
    // Returns true so the save goes on without this entity's own data; only false abandons it.
    OutputDebugStringN(L"\nERROR: SKIPPED ENTITIY THAT NEEDS SAVING. name:%s \n", getName().c_str());
    return true;
}

void NEntity::Update() {
    // Tweens are stepped against the main parser's line, which execTweens uses in the editor to
    // drop tweens started later.
    execTweens(seam::mainLine());
}

sf::Color NEntity::getColor() {
    if (sSprite* sprite = getCurrentSprite())
        return sprite->getColor();
    OutputDebugStringN(L"\n[NEntity::getColor] ERROR. trying to reference nullptr \n");
    return sf::Color(0, 0, 0, 0);
}

std::vector<sf::Transformable*> NEntity::tweenDrawables(sf::Vector2i& reference) {
    sSprite* sprite = getCurrentSprite();
    // The reference is the texture rectangle's size; centerTransformables halves it, so a 200x100
    // image turns about (100, 50).
    if (sprite)
        reference = {sprite->getTextureRect().width, sprite->getTextureRect().height};
    // Without a texture this is a vector holding one null, which centerTransformables removes.
    return {sprite};
}

void NEntity::addTween(int /*line*/, Tween tween) {
    auto* vars = Services::SysVars();
    const bool game = seam::playing();
    tweens.set(std::move(tween), game);
    // In the editor and in skip progress the tween is stepped at once; during normal play it waits
    // for the next Update.
    if (!game || (vars && vars->textProgressMode == 2))
        execTweens(seam::mainLine());
}

void NEntity::execTweens(int editorLine) {
    auto& entries = tweens.entries();
    const bool editor = editing();
    for (auto it = entries.begin(); it != entries.end();) {
        // Keys are visited in ascending order, so once one passes editorLine every later one does
        // too, and the rest are erased together.
        if (editor && it->first > editorLine) {
            OutputDebugStringN(L"[NEntity::execTweens] editorline:%i < tweenExecLine:%i. name: %s \n",
                               editorLine, it->first, name.c_str());
            entries.erase(it, entries.end());
            return;
        }
        // execTween gives true for a finished tween; erase returns the next iterator so the loop
        // goes on from there.
        if (Tween::execTween(this, it->second, it->first))
            it = entries.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------------------------
// NSprite

NSprite::NSprite(std::uint8_t kind, std::wstring entityName, int layerNumber)
    : NEntity(kind, std::move(entityName), layerNumber) {
    // Starts with one state so get(), newState and getCreatedLine always find one; loadTexture
    // then binds an image to it.
    m_SpriteStates.set(sSprite(), false);
}

void NSprite::Update() {
    if (editing()) {
        sSprite& state = m_SpriteStates.get();
        // A background always fills the view, whatever its own size. (A state without texture
        // only occurs for an entity rewound past its creation, which the next rewind removes.)
        if (nType == NTYPE_BG && state.m_pTexture)
            fitToView(state);
    }
    NEntity::Update();
}

void NSprite::Draw(int) {
    if (sSprite* sprite = getCurrentSprite())
        drawEntitySprite(*sprite, isInCamera());
}

int NSprite::getCreatedLine() {
    // The constructor's first state keeps this true; firstLine gives the line that state was
    // recorded at.
    assert(m_SpriteStates.empty() == false && "m_SpriteStates.empty() == false");
    return m_SpriteStates.firstLine();
}

sSprite* NSprite::getCurrentSprite() {
    sSprite& state = m_SpriteStates.get();
    // A state without texture yields null, so Draw and setColor do nothing and getColor falls back
    // to transparent black.
    if (!state.m_pTexture) {
        // Asked on every frame: said once, and again only after the sprite had an image between.
        if (!m_missingTextureLogged)
            OutputDebugStringN(L"\n ERROR (NWSprite::getCurrentSprite) sprite:%s has no texture loaded. \n",
                               name.c_str());
        m_missingTextureLogged = true;
        return nullptr;
    }
    // Reset so that a later loss of the image is logged again.
    m_missingTextureLogged = false;
    return &state;
}

bool NSprite::writeSlot(pugi::xml_node node) {
    const sSprite* sprite = getCurrentSprite();
    // Without an image there is nothing to rebuild it from, and false abandons the save.
    if (!sprite)
        return false;
    slot::setText(node, "imageFileName", SlotImageFile(*sprite));
    return true;
}

std::wstring SlotImageFile(const sSprite& sprite) {
    if (!sprite.m_pTexture)
        return {};
    const auto* vars = Services::SysVars();
    return slot::relativeTo(sprite.m_pTexture->path, vars ? vars->images.dir : std::wstring(L"Images/"));
}

sSprite* NSprite::newState(int line) {
    if (editing())
        m_SpriteStates.eraseFrom(currentScriptType() == SCRIPT_CALLED ? line + 1 : line);
    assert(m_SpriteStates.empty() == false && "m_SpriteStates.empty( ) == false");
    // The new state begins as a copy of the current one, so a tween that only moves the image
    // keeps its texture, colour and scale.
    sSprite copy = m_SpriteStates.get();
    return &m_SpriteStates.set(std::move(copy), false);
}

void NSprite::setColor(const sf::Color& colour) {
    if (sSprite* sprite = getCurrentSprite())
        sprite->setColor(colour);
}

// ---------------------------------------------------------------------------------------------
// NCamera

NCamera::NCamera() {
    // The default constructor leaves kind 0; the camera sets its own.
    nType = NTYPE_CAMERA;
}

void NCamera::Update() {
    if (editing())
        m_SpriteStates.trim();
    NEntity::Update();
}

std::vector<sf::Transformable*> NCamera::tweenDrawables(sf::Vector2i& reference) {
    if (Services::pRenderWindow) {
        const sf::Vector2u size = Services::pRenderWindow->getSize();
        const sf::Vector2f world = Services::pRenderWindow->mapPixelToCoords(
            sf::Vector2i(static_cast<int>(size.x), static_cast<int>(size.y)));
        // The window's bottom-right pixel mapped into world coordinates; halved by
        // centerTransformables, a 1280x720 window with the default view turns and zooms about
        // (640, 360).
        reference = {static_cast<int>(world.x), static_cast<int>(world.y)};
    }
    return {getCurrentSprite()};
}

sSprite* NCamera::newCameraState(int line) {
    // Unlike NSprite::newState, erasing always starts at line itself, whichever script is running.
    if (editing())
        m_SpriteStates.eraseFrom(line);
    sSprite copy = m_SpriteStates.get();
    return &m_SpriteStates.set(std::move(copy), false);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void LoadWaitInputIcon() {
    auto* vars = Services::SysVars();
    // Nothing happens without a novel state or when no icon is named.
    if (!vars || vars->sysWaitInputIcon.empty())
        return;
    auto& icon = Services::Entities()->pWaitIcon;
    if (icon)
        icon->loadTexture(vars->sysWaitInputIcon);
}

void fitToView(sSprite& sprite) {
    if (!Services::pRenderWindow)
        return;
    const sf::Vector2f view = Services::pRenderWindow->getView().getSize();
    const sf::IntRect rect = sprite.getTextureRect();
    // An empty rectangle would divide by zero below.
    if (rect.width <= 0 || rect.height <= 0)
        return;
    // Example: a 1280x720 view over a 640x360 texture gives scale (2, 2).
    const float sx = view.x / static_cast<float>(rect.width);
    const float sy = view.y / static_cast<float>(rect.height);
    // When both ratios are 1 the scale is left as it is rather than reset.
    if (sx != 1.0f || sy != 1.0f)
        sprite.setScale(sx, sy);
}

void drawEntitySprite(const sSprite& sprite, bool inCamera) {
    if (!Services::pRenderWindow)
        return;
    const sf::RenderStates states = cameraStates(inCamera);
    const auto* vars = Services::SysVars();
    // The box is drawn before the sprite, so the sprite is drawn over it.
    if (vars && vars->boundingBoxDisplay) {
        const sf::IntRect rect = sprite.getTextureRect();
        drawBoundingBox(sf::Vector2f(static_cast<float>(rect.width), static_cast<float>(rect.height)), sprite,
                        sf::Color(255, 0, 0, 255), states);
    }
    Frame().draw(sprite, states);
}

sf::RenderStates cameraStates(bool inCamera) {
    sf::RenderStates states = sf::RenderStates::Default;
    // The camera's getCurrentSprite always returns a state, so its transform can be read directly.
    if (inCamera && Services::SysVars() && Services::Entities()->pCamera)
        states.transform = Services::Entities()->pCamera->getCurrentSprite()->getTransform();
    return states;
}

void drawBoundingBox(sf::Vector2f size, const sf::Transformable& placed, sf::Color colour,
                     const sf::RenderStates& states) {
    sf::RectangleShape box(size);
    box.setOrigin(placed.getOrigin());
    box.setPosition(placed.getPosition());
    box.setScale(placed.getScale());
    // Transparent fill: only the outline shows.
    box.setFillColor(sf::Color(0, 0, 0, 0));
    box.setOutlineColor(colour);
    // A negative thickness draws the outline inside the rectangle's edges.
    box.setOutlineThickness(-4.f);
    Frame().draw(box, states);
}

} // namespace crv

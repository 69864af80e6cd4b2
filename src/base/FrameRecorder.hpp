#pragma once
// Every draw of a frame goes through one recorder. It hashes what each call would draw (texture
// pixels, rectangle, transform, colour, text, shader, clear colour) into the frame's signature and
// keeps a copy of the call, so a frame identical to the one on screen is never drawn again, and a
// changed one is drawn from the copies in one go. There is deliberately no way to hand it an
// arbitrary sf::Drawable: whatever it cannot hash, it cannot draw, so no kind of entity can show
// something that the signature misses.

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/ConvexShape.hpp>
#include <SFML/Graphics/PrimitiveType.hpp>
#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Vertex.hpp>

#include <cstdint>
#include <variant>
#include <vector>

namespace sf {
class RenderTarget;
class Shape;
class VertexArray;
} // namespace sf

namespace crv {

/** A number for the texture's current pixels: it changes whenever they change and is never reused
    by another texture, so a texture freed and another created at the same address never compare
    equal. 0 for no texture. */
std::uint64_t TextureIdentity(const sf::Texture* texture);

class FrameRecorder {
public:
    /** Starts a frame drawn on target: its size and view belong to what the frame shows. */
    void begin(const sf::RenderTarget& target);
    /** Clears the frame with colour. */
    void clear(const sf::Color& colour);

    void draw(const sf::Sprite& sprite, const sf::RenderStates& states = sf::RenderStates::Default);
    void draw(const sf::Text& text, const sf::RenderStates& states = sf::RenderStates::Default);
    /** Any shape (rectangles, bounding boxes): drawn again from its points. */
    void draw(const sf::Shape& shape, const sf::RenderStates& states = sf::RenderStates::Default);
    void draw(const sf::VertexArray& vertices, const sf::RenderStates& states = sf::RenderStates::Default);
    void draw(const sf::Vertex* vertices, std::size_t count, sf::PrimitiveType type,
              const sf::RenderStates& states = sf::RenderStates::Default);
    /** A draw through a shader: the recorder cannot read a shader's uniforms back, so the caller
        names their values with uniformsKey (any number that changes when they do). A shader drawn
        through the plain calls makes every frame count as changed. */
    void drawShaded(const sf::Sprite& sprite, const sf::RenderStates& states, std::uint64_t uniformsKey);

    /** The signature of the frame recorded so far. */
    std::uint64_t signature() const { return m_signature; }
    /** Whether the recorded frame must be presented: it differs from the one on screen, or the
        screen lost it (invalidate). */
    bool needsPresent() const { return m_invalid || m_signature != m_presented; }
    /** Draws the recorded frame into target. */
    void replay(sf::RenderTarget& target) const;
    /** The recorded frame is now the one on screen. */
    void markPresented();
    /** The screen no longer shows the presented frame (exposed, resized, a new window, a new editor
        line): the next frame is presented even when nothing in it changed. */
    void invalidate() { m_invalid = true; }
    /** Frames presented since the recorder was made. */
    std::uint64_t presentedFrames() const { return m_presentedFrames; }
    /** Forgets every recorded call and what is on screen (the render window is gone). */
    void reset();

private:
    struct Clear {
        sf::Color colour;
    };
    struct SpriteCall {
        sf::Sprite sprite;
        sf::RenderStates states;
    };
    struct TextCall {
        sf::Text text;
        sf::RenderStates states;
    };
    struct ShapeCall {
        sf::ConvexShape shape{0};
        sf::RenderStates states;
    };
    struct VertexCall {
        std::vector<sf::Vertex> vertices;
        sf::PrimitiveType type = sf::Points;
        sf::RenderStates states;
    };
    struct Call {
        std::uint64_t hash = 0;
        std::variant<Clear, SpriteCall, TextCall, ShapeCall, VertexCall> what;
    };

    /** The slot for the next call, or null when the slot already holds a call with this hash (its
        copy is then left as it is: equal hashes mean an equal draw). */
    Call* next(std::uint64_t hash);
    void drawSprite(const sf::Sprite& sprite, const sf::RenderStates& states, std::uint64_t extra);

    std::vector<Call> m_calls; // kept across frames, so an unchanged call copies nothing
    std::size_t m_count = 0;   // calls recorded in the current frame
    std::uint64_t m_signature = 0;
    std::uint64_t m_frameHash = 0; // the target's part of the signature
    std::uint64_t m_presented = 0;
    std::uint64_t m_presentedFrames = 0;
    std::uint64_t m_unhashable = 0;
    bool m_invalid = true;
};

/** The recorder of the render window's frames. */
FrameRecorder& Frame();

} // namespace crv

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
#include <string>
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

/** Every pixel of texture, as it is now, is opaque (a picture loaded without transparency): a
    sprite of it hides what is below, so the recorder leaves out a clear under it in a part redrawn
    alone and draws it without blending. */
void MarkTextureOpaque(const sf::Texture& texture);
/** Whether texture was marked opaque and its pixels have not changed since. */
bool TextureOpaque(const sf::Texture* texture);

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
    bool needsPresent() const { return m_invalid || m_forced || m_signature != m_presented; }
    /** Draws the recorded frame into target. */
    void replay(sf::RenderTarget& target) const;
    /** Draws the part of the recorded frame inside clip (window pixels) into target: every call
        that reaches into it, clipped to it, so the pixels there are those of a whole replay. */
    void replay(sf::RenderTarget& target, const sf::IntRect& clip) const;

    /** Where the recorded frame differs from the one presented last, in window pixels: everywhere
        (full), or only inside the rectangles. Outside them the two frames have the same pixels. */
    struct Damage {
        bool full = true;
        std::vector<sf::IntRect> rects;
    };
    Damage damage() const;

    /** The recorded frame is now the one on screen; pixels is how many of them were sent. */
    void markPresented(std::uint64_t pixels = 0);
    /** The screen no longer shows the presented frame (exposed, a new window, a new editor line):
        the next frame is presented whole even when nothing in it changed. */
    void invalidate() { m_invalid = true; }
    /** The next frame is presented even when nothing in it changed (a host waits for it); the
        screen still shows the last one, so only what changed is drawn. */
    void requestPresent() { m_forced = true; }
    /** The window changed size: the next frames are presented whole until the driver has drawn
        one at the new size (the first one after a resize may still be drawn at the old size). */
    void invalidateSize() {
        m_invalid = true;
        m_sizeFrames = 2;
    }
    /** Whether the window's size changed since the last frames presented whole. */
    bool sizeChanged() const { return m_sizeFrames > 0; }
    /** Frames presented since the recorder was made. */
    std::uint64_t presentedFrames() const { return m_presentedFrames; }
    /** Pixels presented since the recorder was made. */
    std::uint64_t presentedPixels() const { return m_presentedPixels; }
    /** The size of the target of the frame being recorded. */
    sf::Vector2u size() const { return m_size; }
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
        sf::IntRect bounds;        // the window pixels the call may touch
        std::uint64_t textKey = 0; // a text's hash without its string (0: not a text)
    };
    /** What a presented call left on screen, to tell the next frame's changes from it. */
    struct Shown {
        std::uint64_t hash = 0;
        sf::IntRect bounds;
        std::uint64_t textKey = 0;
        std::basic_string<sf::Uint32> text;
    };

    /** The slot for the next call, or null when the slot already holds a call with this hash (its
        copy is then left as it is: equal hashes mean an equal draw). */
    Call* next(std::uint64_t hash);
    /** The call recorded last. */
    Call& last() { return m_calls[m_count - 1]; }
    void drawSprite(const sf::Sprite& sprite, const sf::RenderStates& states, std::uint64_t extra);
    /** The window pixels that a local rectangle under transform covers, with a margin, clipped. */
    sf::IntRect toPixels(const sf::FloatRect& local, const sf::Transform& transform) const;
    /** The pixels of the letters of text from index `from` on. */
    void addGlyphRects(const sf::Text& text, const sf::RenderStates& states, std::size_t from,
                       std::vector<sf::IntRect>& rects) const;
    void drawCall(sf::RenderTarget& target, const Call& call) const;
    /** Whether the clear at index clear is hidden inside clip by the first call drawn there. */
    bool hiddenInClip(std::size_t clear, const sf::IntRect& clip) const;
    /** Draws a recorded text's letters that reach into clip, as the text itself would draw them. */
    void drawTextIn(sf::RenderTarget& target, const TextCall& call, const sf::IntRect& clip) const;
    /** Draws the quads of vertices that reach into clip. */
    void drawQuadsIn(sf::RenderTarget& target, const sf::VertexArray& vertices,
                     const sf::RenderStates& states, const sf::IntRect& clip) const;
    /** The bounds of the quad of six vertices from quad on. */
    static sf::FloatRect quadBounds(const sf::Vertex* quad);

    std::vector<Call> m_calls; // kept across frames, so an unchanged call copies nothing
    std::size_t m_count = 0;   // calls recorded in the current frame
    std::uint64_t m_signature = 0;
    std::uint64_t m_frameHash = 0; // the target's part of the signature
    std::uint64_t m_presented = 0;
    std::uint64_t m_presentedFrames = 0;
    std::uint64_t m_unhashable = 0;
    std::uint64_t m_presentedPixels = 0;
    bool m_invalid = true;
    bool m_forced = false;
    int m_sizeFrames = 0;
    // The target's mapping of the frame being recorded, and the frame presented last.
    sf::Vector2u m_size;
    sf::Transform m_viewTransform;
    sf::IntRect m_viewport;
    std::uint64_t m_shownFrameHash = 0;
    std::vector<Shown> m_shown;
    mutable std::vector<sf::Vertex> m_clipped; // the quads of a text that reach into a clip
    // The letters' bounds of the text drawn last, in its own coordinates, and what fixes them.
    std::uint64_t m_boundsLayout = 0;
    sf::FloatRect m_boundsLocal;
};

/** The recorder of the render window's frames. */
FrameRecorder& Frame();

} // namespace crv

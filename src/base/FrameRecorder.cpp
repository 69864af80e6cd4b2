#include "base/FrameRecorder.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Shape.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/VertexArray.hpp>

#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace crv {

namespace {

// SFML numbers every texture's pixels for its render target's cache (a new number on every
// creation and update, never reused) but keeps that number private, and so it keeps a text's
// glyph quads. An explicit instantiation may name a private member, which is how they are read here.
struct TextureCacheId {
    using type = sf::Uint64 sf::Texture::*;
};
struct TextureActualSize {
    using type = sf::Vector2u sf::Texture::*;
};
struct TextVertices {
    using type = sf::VertexArray sf::Text::*;
};
struct TextOutlineVertices {
    using type = sf::VertexArray sf::Text::*;
};
TextureCacheId::type privateMember(TextureCacheId);
TextureActualSize::type privateMember(TextureActualSize);
TextVertices::type privateMember(TextVertices);
TextOutlineVertices::type privateMember(TextOutlineVertices);
template <typename Tag, typename Tag::type Member> struct ReadPrivate {
    friend typename Tag::type privateMember(Tag) { return Member; }
};
template struct ReadPrivate<TextureCacheId, &sf::Texture::m_cacheId>;
template struct ReadPrivate<TextureActualSize, &sf::Texture::m_actualSize>;
template struct ReadPrivate<TextVertices, &sf::Text::m_vertices>;
template struct ReadPrivate<TextOutlineVertices, &sf::Text::m_outlineVertices>;

// A text's fill and outline are quads of six vertices, one per letter that is not a space, a tab,
// a line feed or a carriage return, in the string's order; underlines and strike-throughs add more.
constexpr std::size_t kQuad = 6;

bool makesQuad(sf::Uint32 c) {
    return c != U' ' && c != U'\t' && c != U'\n' && c != U'\r';
}

// A 64-bit running hash; every value goes through a full-avalanche mix before it is folded in.
class Hash {
public:
    explicit Hash(std::uint64_t kind) { add(kind); }
    void add(std::uint64_t value) {
        value ^= value >> 30;
        value *= 0xbf58476d1ce4e5b9ull;
        value ^= value >> 27;
        value *= 0x94d049bb133111ebull;
        value ^= value >> 31;
        m_state = (m_state ^ value) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
    }
    void add(float value) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value))); }
    void add(const sf::Color& colour) { add(static_cast<std::uint64_t>(colour.toInteger())); }
    void add(const sf::Vector2f& point) {
        add(point.x);
        add(point.y);
    }
    void add(const sf::IntRect& rect) {
        add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(rect.left)) << 32 |
            static_cast<std::uint32_t>(rect.top));
        add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(rect.width)) << 32 |
            static_cast<std::uint32_t>(rect.height));
    }
    void add(const sf::Transform& transform) {
        const float* m = transform.getMatrix();
        // The 2D part of the 4x4 matrix; the rest is constant.
        for (int i : {0, 1, 4, 5, 12, 13})
            add(m[i]);
    }
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; bytes >= 8; bytes -= 8, p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            add(word);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, bytes);
        add(tail ^ bytes << 56);
    }
    void addStates(const sf::RenderStates& states, bool withTexture) {
        const sf::BlendMode& b = states.blendMode;
        add(static_cast<std::uint64_t>(b.colorSrcFactor) | static_cast<std::uint64_t>(b.colorDstFactor) << 8 |
            static_cast<std::uint64_t>(b.colorEquation) << 16 |
            static_cast<std::uint64_t>(b.alphaSrcFactor) << 24 |
            static_cast<std::uint64_t>(b.alphaDstFactor) << 32 |
            static_cast<std::uint64_t>(b.alphaEquation) << 40);
        if (withTexture)
            add(TextureIdentity(states.texture));
        add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(states.shader)));
    }
    std::uint64_t value() const { return m_state; }

private:
    std::uint64_t m_state = 0x2545f4914f6cdd1dull;
};

/** Maps local rectangles to window pixels through a view and transform that neither rotate nor
    shear (then a rectangle's two corners are enough); unrounded. */
class StraightMap {
public:
    StraightMap(const sf::Transform& view, const sf::Transform& transform, const sf::IntRect& viewport)
        : m_viewport(viewport) {
        const sf::Transform combined = view * transform;
        const float* m = combined.getMatrix();
        m_straight = m[1] == 0.f && m[4] == 0.f;
        m_sx = m[0];
        m_sy = m[5];
        m_tx = m[12];
        m_ty = m[13];
    }
    /** False when the mapping rotates or shears, or cannot map the rectangle. */
    bool map(const sf::FloatRect& local, sf::FloatRect& pixels) const {
        if (!m_straight)
            return false;
        const float vw = static_cast<float>(m_viewport.width) / 2.f;
        const float vh = static_cast<float>(m_viewport.height) / 2.f;
        const float left = static_cast<float>(m_viewport.left), top = static_cast<float>(m_viewport.top);
        const float x0 = (m_sx * local.left + m_tx + 1.f) * vw + left;
        const float x1 = (m_sx * (local.left + local.width) + m_tx + 1.f) * vw + left;
        const float y0 = (1.f - (m_sy * local.top + m_ty)) * vh + top;
        const float y1 = (1.f - (m_sy * (local.top + local.height) + m_ty)) * vh + top;
        if (!std::isfinite(x0 + x1 + y0 + y1))
            return false;
        pixels = {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
        return true;
    }

private:
    sf::IntRect m_viewport;
    bool m_straight = false;
    float m_sx = 0.f, m_sy = 0.f, m_tx = 0.f, m_ty = 0.f;
};

enum CallKind : std::uint64_t {
    KIND_CLEAR = 1,
    KIND_SPRITE,
    KIND_TEXT,
    KIND_SHAPE,
    KIND_VERTICES,
    KIND_FRAME
};

/** What the letters of text cover in its own coordinates: its quads, fill and outline. They reach
    past the bounds SFML reports (a letter's quad leaves room around its glyph for filtering, a line
    along the text may lie below its letters). Lays the text out if it changed. */
sf::FloatRect drawnBounds(const sf::Text& text) {
    const sf::FloatRect reported = text.getLocalBounds();
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    bool any = false;
    for (const sf::VertexArray* vertices :
         {&(text.*privateMember(TextVertices{})), &(text.*privateMember(TextOutlineVertices{}))}) {
        const std::size_t count = vertices->getVertexCount();
        if (count == 0)
            continue;
        const sf::Vertex* v = &(*vertices)[0];
        if (!any) {
            left = right = v[0].position.x;
            top = bottom = v[0].position.y;
            any = true;
        }
        for (std::size_t i = 0; i < count; ++i) {
            left = std::min(left, v[i].position.x);
            right = std::max(right, v[i].position.x);
            top = std::min(top, v[i].position.y);
            bottom = std::max(bottom, v[i].position.y);
        }
    }
    return any ? sf::FloatRect(left, top, right - left, bottom - top) : reported;
}

sf::RenderStates withTransform(sf::RenderStates states, const sf::Transform& own) {
    states.transform *= own;
    return states;
}

} // namespace

std::uint64_t TextureIdentity(const sf::Texture* texture) {
    return texture ? texture->*privateMember(TextureCacheId{}) : 0;
}

namespace {

// The pixel numbers of textures known to be opaque everywhere (numbers are never reused, and an
// update gives a texture a new one, so an entry can only go stale, never lie).
std::unordered_set<std::uint64_t>& opaqueTextures() {
    static std::unordered_set<std::uint64_t> numbers;
    return numbers;
}

} // namespace

void MarkTextureOpaque(const sf::Texture& texture) {
    // A texture the driver had to make larger than the picture (no sizes other than powers of two)
    // has undefined pixels beside it, which filtering at the picture's edges may read.
    if (texture.*privateMember(TextureActualSize{}) == texture.getSize())
        opaqueTextures().insert(TextureIdentity(&texture));
}

bool TextureOpaque(const sf::Texture* texture) {
    return texture && opaqueTextures().count(TextureIdentity(texture)) > 0;
}

namespace {

/** Whether sprite, drawn with states, leaves every pixel it covers as its picture's pixel whatever was
    below: a picture marked opaque, not tinted see-through, no shader, blended over or copied. */
bool ReplacesWhatIsBelow(const sf::Sprite& sprite, const sf::RenderStates& states) {
    return !states.shader && sprite.getColor().a == 255 && TextureOpaque(sprite.getTexture()) &&
           (states.blendMode == sf::BlendAlpha || states.blendMode == sf::BlendNone);
}

} // namespace

FrameRecorder::Call* FrameRecorder::next(std::uint64_t hash) {
    m_signature = (m_signature ^ hash) * 0x100000001b3ull + m_count;
    if (m_count == m_calls.size())
        m_calls.emplace_back();
    Call& call = m_calls[m_count++];
    if (call.hash == hash)
        return nullptr;
    call.hash = hash;
    return &call;
}

void FrameRecorder::begin(const sf::RenderTarget& target) {
    m_count = 0;
    Hash hash(KIND_FRAME);
    const sf::Vector2u size = target.getSize();
    hash.add(static_cast<std::uint64_t>(size.x) << 32 | size.y);
    const sf::View& view = target.getView();
    hash.add(view.getTransform());
    hash.add(target.getViewport(view));
    m_frameHash = m_signature = hash.value();
    m_size = size;
    m_viewTransform = view.getTransform();
    m_viewport = target.getViewport(view);
}

sf::IntRect FrameRecorder::toPixels(const sf::FloatRect& local, const sf::Transform& transform) const {
    const sf::Vector2f corners[] = {{local.left, local.top},
                                    {local.left + local.width, local.top},
                                    {local.left, local.top + local.height},
                                    {local.left + local.width, local.top + local.height}};
    float minX = 0.f, minY = 0.f, maxX = 0.f, maxY = 0.f;
    bool first = true;
    for (const sf::Vector2f& corner : corners) {
        // As the target maps a point to a pixel: the view's transform, then the viewport.
        const sf::Vector2f ndc = m_viewTransform.transformPoint(transform.transformPoint(corner));
        const float x =
            (ndc.x + 1.f) / 2.f * static_cast<float>(m_viewport.width) + static_cast<float>(m_viewport.left);
        const float y =
            (-ndc.y + 1.f) / 2.f * static_cast<float>(m_viewport.height) + static_cast<float>(m_viewport.top);
        if (!std::isfinite(x) || !std::isfinite(y))
            return {0, 0, static_cast<int>(m_size.x), static_cast<int>(m_size.y)};
        minX = first ? x : std::min(minX, x);
        maxX = first ? x : std::max(maxX, x);
        minY = first ? y : std::min(minY, y);
        maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    // A primitive covers the pixels whose centres lie inside it, all within half a pixel of its
    // bounds (a line's or a point's too); the rest of the margin takes up rounding. Filtering at
    // a texture's edges changes what a covered pixel shows, never which pixels are covered.
    constexpr float kMargin = 1.f;
    const float width = static_cast<float>(m_size.x), height = static_cast<float>(m_size.y);
    const float left = std::clamp(std::floor(minX - kMargin), 0.f, width);
    const float top = std::clamp(std::floor(minY - kMargin), 0.f, height);
    const float right = std::clamp(std::ceil(maxX + kMargin), 0.f, width);
    const float bottom = std::clamp(std::ceil(maxY + kMargin), 0.f, height);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

void FrameRecorder::clear(const sf::Color& colour) {
    // Nothing drawn before a clear can show, and what it drew may be gone by the time the frame is
    // drawn (a finished fade-out removes the entities and then clears).
    m_count = 0;
    m_signature = m_frameHash;
    Hash hash(KIND_CLEAR);
    hash.add(colour);
    if (Call* call = next(hash.value()))
        call->what = Clear{colour};
    last().bounds = {0, 0, static_cast<int>(m_size.x), static_cast<int>(m_size.y)};
    last().textKey = 0;
}

void FrameRecorder::drawSprite(const sf::Sprite& sprite, const sf::RenderStates& states,
                               std::uint64_t extra) {
    const sf::RenderStates combined = withTransform(states, sprite.getTransform());
    Hash hash(KIND_SPRITE);
    hash.add(TextureIdentity(sprite.getTexture()));
    hash.add(sprite.getTextureRect());
    hash.add(sprite.getColor());
    hash.add(combined.transform);
    hash.addStates(states, false);
    hash.add(extra);
    Call* call = next(hash.value());
    last().bounds = toPixels(sprite.getLocalBounds(), combined.transform);
    last().textKey = 0;
    if (!call)
        return;
    if (auto* held = std::get_if<SpriteCall>(&call->what)) {
        held->sprite = sprite;
        held->states = states;
    } else {
        call->what = SpriteCall{sprite, states};
    }
}

void FrameRecorder::draw(const sf::Sprite& sprite, const sf::RenderStates& states) {
    drawSprite(sprite, states, states.shader ? ++m_unhashable : 0);
}

void FrameRecorder::drawShaded(const sf::Sprite& sprite, const sf::RenderStates& states,
                               std::uint64_t uniformsKey) {
    drawSprite(sprite, states, uniformsKey);
}

void FrameRecorder::draw(const sf::Text& text, const sf::RenderStates& states) {
    // Laying the text out first loads its glyphs, so the font page's number read below is the one
    // the text will be drawn with.
    text.getLocalBounds();
    const sf::Font* font = text.getFont();
    // Everything but the string first: a text that only grew (a flowing line) is told apart by it.
    Hash key(KIND_TEXT);
    key.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(font)));
    key.add(font ? TextureIdentity(&font->getTexture(text.getCharacterSize())) : 0);
    key.add(static_cast<std::uint64_t>(text.getCharacterSize()) << 32 | text.getStyle());
    key.add(text.getLetterSpacing());
    key.add(text.getLineSpacing());
    key.add(text.getFillColor());
    key.add(text.getOutlineColor());
    key.add(text.getOutlineThickness());
    const sf::Transform combined = withTransform(states, text.getTransform()).transform;
    key.add(combined);
    key.addStates(states, false);
    key.add(states.shader ? ++m_unhashable : 0);
    const sf::String& string = text.getString();
    Hash hash(KIND_TEXT);
    hash.add(key.value());
    hash.add(string.getData(), string.getSize() * sizeof(sf::Uint32));
    Call* call = next(hash.value());
    // Where the letters lie depends on these alone: a text drawn again in another colour or place (a
    // shadow, an outline) has the same letters, which are not looked through again.
    Hash layout(KIND_TEXT);
    layout.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(font)));
    layout.add(font ? TextureIdentity(&font->getTexture(text.getCharacterSize())) : 0);
    layout.add(static_cast<std::uint64_t>(text.getCharacterSize()) << 32 | text.getStyle());
    layout.add(text.getLetterSpacing());
    layout.add(text.getLineSpacing());
    layout.add(text.getOutlineThickness());
    layout.add(string.getData(), string.getSize() * sizeof(sf::Uint32));
    if (layout.value() != m_boundsLayout) {
        m_boundsLayout = layout.value();
        m_boundsLocal = drawnBounds(text);
    }
    last().bounds = toPixels(m_boundsLocal, combined);
    last().textKey = key.value() | 1; // never 0
    if (!call)
        return;
    if (auto* held = std::get_if<TextCall>(&call->what)) {
        held->text = text;
        held->states = states;
    } else {
        call->what = TextCall{text, states};
    }
}

void FrameRecorder::draw(const sf::Shape& shape, const sf::RenderStates& states) {
    const std::size_t points = shape.getPointCount();
    const sf::RenderStates combined = withTransform(states, shape.getTransform());
    Hash hash(KIND_SHAPE);
    hash.add(static_cast<std::uint64_t>(points));
    for (std::size_t i = 0; i < points; ++i)
        hash.add(shape.getPoint(i));
    hash.add(TextureIdentity(shape.getTexture()));
    hash.add(shape.getTextureRect());
    hash.add(shape.getFillColor());
    hash.add(shape.getOutlineColor());
    hash.add(shape.getOutlineThickness());
    hash.add(combined.transform);
    hash.addStates(states, false);
    hash.add(states.shader ? ++m_unhashable : 0);
    Call* call = next(hash.value());
    last().bounds = toPixels(shape.getLocalBounds(), combined.transform);
    last().textKey = 0;
    if (!call)
        return;
    // Any shape is drawn again as a convex shape with the same points: SFML builds the fill and the
    // outline of every shape the same way from its points.
    if (!std::holds_alternative<ShapeCall>(call->what))
        call->what = ShapeCall{};
    auto& held = std::get<ShapeCall>(call->what);
    held.shape.setPointCount(points);
    for (std::size_t i = 0; i < points; ++i)
        held.shape.setPoint(i, shape.getPoint(i));
    held.shape.setTexture(shape.getTexture());
    held.shape.setTextureRect(shape.getTextureRect());
    held.shape.setFillColor(shape.getFillColor());
    held.shape.setOutlineColor(shape.getOutlineColor());
    held.shape.setOutlineThickness(shape.getOutlineThickness());
    held.states = combined;
}

void FrameRecorder::draw(const sf::VertexArray& vertices, const sf::RenderStates& states) {
    if (vertices.getVertexCount() > 0)
        draw(&vertices[0], vertices.getVertexCount(), vertices.getPrimitiveType(), states);
}

void FrameRecorder::draw(const sf::Vertex* vertices, std::size_t count, sf::PrimitiveType type,
                         const sf::RenderStates& states) {
    Hash hash(KIND_VERTICES);
    hash.add(static_cast<std::uint64_t>(type));
    hash.add(vertices, count * sizeof(sf::Vertex));
    hash.add(states.transform);
    hash.addStates(states, true);
    hash.add(states.shader ? ++m_unhashable : 0);
    Call* call = next(hash.value());
    sf::FloatRect local;
    for (std::size_t i = 0; i < count; ++i) {
        const sf::Vector2f p = vertices[i].position;
        if (i == 0) {
            local = {p.x, p.y, 0.f, 0.f};
            continue;
        }
        const float right = std::max(local.left + local.width, p.x);
        const float bottom = std::max(local.top + local.height, p.y);
        local.left = std::min(local.left, p.x);
        local.top = std::min(local.top, p.y);
        local.width = right - local.left;
        local.height = bottom - local.top;
    }
    last().bounds = count ? toPixels(local, states.transform) : sf::IntRect();
    last().textKey = 0;
    if (!call)
        return;
    if (!std::holds_alternative<VertexCall>(call->what))
        call->what = VertexCall{};
    auto& held = std::get<VertexCall>(call->what);
    held.vertices.assign(vertices, vertices + count);
    held.type = type;
    held.states = states;
}

void FrameRecorder::drawCall(sf::RenderTarget& target, const Call& call) const {
    const auto& what = call.what;
    if (const auto* clear = std::get_if<Clear>(&what))
        target.clear(clear->colour);
    else if (const auto* sprite = std::get_if<SpriteCall>(&what)) {
        if (sprite->states.blendMode == sf::BlendAlpha &&
            ReplacesWhatIsBelow(sprite->sprite, sprite->states)) {
            // Blending a source of alpha 255 over anything gives the source, colour and alpha: the
            // driver can write it without reading and blending what is below (the background, redrawn
            // under every changed part).
            sf::RenderStates copy = sprite->states;
            copy.blendMode = sf::BlendNone;
            target.draw(sprite->sprite, copy);
        } else {
            target.draw(sprite->sprite, sprite->states);
        }
    } else if (const auto* text = std::get_if<TextCall>(&what))
        target.draw(text->text, text->states);
    else if (const auto* shape = std::get_if<ShapeCall>(&what))
        target.draw(shape->shape, shape->states);
    else if (const auto* vertices = std::get_if<VertexCall>(&what); vertices && !vertices->vertices.empty())
        target.draw(vertices->vertices.data(), vertices->vertices.size(), vertices->type, vertices->states);
}

void FrameRecorder::replay(sf::RenderTarget& target) const {
    for (std::size_t i = 0; i < m_count; ++i)
        drawCall(target, m_calls[i]);
}

void FrameRecorder::replay(sf::RenderTarget& target, const sf::IntRect& clip) const {
    if (clip.width <= 0 || clip.height <= 0 || !target.setActive(true))
        return;
    // The scissor clips draws and clears alike; SFML itself never sets it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip.left, static_cast<GLint>(target.getSize().y) - clip.top - clip.height, clip.width,
              clip.height);
    for (std::size_t i = 0; i < m_count; ++i) {
        const Call& call = m_calls[i];
        if (std::holds_alternative<Clear>(call.what)) {
            // The driver draws a clipped clear as a quad of its own: not needed where an opaque
            // picture is the first thing drawn over the whole part.
            if (!hiddenInClip(i, clip))
                drawCall(target, call);
        } else if (!call.bounds.intersects(clip))
            continue;
        else if (const auto* text = std::get_if<TextCall>(&call.what))
            drawTextIn(target, *text, clip);
        else
            drawCall(target, call);
    }
    glDisable(GL_SCISSOR_TEST);
}

bool FrameRecorder::hiddenInClip(std::size_t clear, const sf::IntRect& clip) const {
    for (std::size_t i = clear + 1; i < m_count; ++i) {
        const Call& call = m_calls[i];
        if (std::holds_alternative<Clear>(call.what))
            return false;
        if (!call.bounds.intersects(clip))
            continue;
        // The first call drawn into the part must replace every pixel of it whatever was below,
        // its picture's pixel centres covering the part.
        const auto* held = std::get_if<SpriteCall>(&call.what);
        if (!held || !ReplacesWhatIsBelow(held->sprite, held->states))
            return false;
        sf::FloatRect covered;
        const StraightMap map(m_viewTransform, held->states.transform * held->sprite.getTransform(),
                              m_viewport);
        if (!map.map(held->sprite.getLocalBounds(), covered))
            return false;
        return covered.left <= static_cast<float>(clip.left) && covered.top <= static_cast<float>(clip.top) &&
               covered.left + covered.width >= static_cast<float>(clip.left + clip.width) &&
               covered.top + covered.height >= static_cast<float>(clip.top + clip.height);
    }
    return false;
}

void FrameRecorder::drawTextIn(sf::RenderTarget& target, const TextCall& call,
                               const sf::IntRect& clip) const {
    // As sf::Text draws itself, less the letters that cannot reach the clip: the driver would set up
    // and bin every one of them only for the scissor to drop them.
    const sf::Text& text = call.text;
    const sf::Font* font = text.getFont();
    if (!font)
        return;
    text.getLocalBounds(); // lays the letters out if the text changed since it was recorded
    sf::RenderStates states = call.states;
    states.transform *= text.getTransform();
    states.texture = &font->getTexture(text.getCharacterSize());
    if (text.getOutlineThickness() != 0.f)
        drawQuadsIn(target, text.*privateMember(TextOutlineVertices{}), states, clip);
    drawQuadsIn(target, text.*privateMember(TextVertices{}), states, clip);
}

void FrameRecorder::drawQuadsIn(sf::RenderTarget& target, const sf::VertexArray& vertices,
                                const sf::RenderStates& states, const sf::IntRect& clip) const {
    const std::size_t count = vertices.getVertexCount();
    if (count == 0)
        return;
    if (vertices.getPrimitiveType() != sf::Triangles || count % kQuad != 0) {
        target.draw(vertices, states);
        return;
    }
    // Whole quads only: SFML transforms draws of up to four vertices on the CPU, which may round
    // differently from the driver, and a run of quads never has fewer than six. Taking a quad that
    // stops short of the clip draws nothing more; each must only be found when it reaches in.
    const sf::Vertex* first = &vertices[0];
    const StraightMap map(m_viewTransform, states.transform, m_viewport);
    constexpr float kMargin = 2.f;
    const sf::FloatRect near(static_cast<float>(clip.left) - kMargin, static_cast<float>(clip.top) - kMargin,
                             static_cast<float>(clip.width) + 2 * kMargin,
                             static_cast<float>(clip.height) + 2 * kMargin);
    m_clipped.clear();
    for (std::size_t i = 0; i < count; i += kQuad) {
        const sf::FloatRect local = quadBounds(first + i);
        sf::FloatRect pixels;
        const bool reaches = map.map(local, pixels) ? pixels.intersects(near)
                                                    : toPixels(local, states.transform).intersects(clip);
        if (reaches)
            m_clipped.insert(m_clipped.end(), first + i, first + i + kQuad);
    }
    if (!m_clipped.empty())
        target.draw(m_clipped.data(), m_clipped.size(), sf::Triangles, states);
}

sf::FloatRect FrameRecorder::quadBounds(const sf::Vertex* quad) {
    sf::Vector2f low = quad[0].position, high = low;
    for (std::size_t v = 1; v < kQuad; ++v) {
        const sf::Vector2f p = quad[v].position;
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

void FrameRecorder::addGlyphRects(const sf::Text& text, const sf::RenderStates& states, std::size_t from,
                                  std::vector<sf::IntRect>& rects) const {
    const sf::Transform combined = withTransform(states, text.getTransform()).transform;
    text.getLocalBounds(); // lays the letters out
    // Lines drawn along the text span what came before: the whole text then.
    if (!text.getFont() || (text.getStyle() & (sf::Text::Underlined | sf::Text::StrikeThrough))) {
        rects.push_back(toPixels(drawnBounds(text), combined));
        return;
    }
    const sf::String& string = text.getString();
    std::size_t before = 0, quads = 0;
    for (std::size_t i = 0; i < string.getSize(); ++i) {
        if (!makesQuad(string[i]))
            continue;
        before += i < from ? 1 : 0;
        ++quads;
    }
    const sf::VertexArray& fill = text.*privateMember(TextVertices{});
    const sf::VertexArray& outline = text.*privateMember(TextOutlineVertices{});
    const bool outlined = text.getOutlineThickness() != 0.f;
    for (const sf::VertexArray* vertices : {&fill, &outline}) {
        if (vertices == &outline && !outlined)
            continue;
        if (vertices->getPrimitiveType() != sf::Triangles || vertices->getVertexCount() != quads * kQuad) {
            rects.push_back(toPixels(drawnBounds(text), combined));
            return;
        }
        // The new letters are the last quads; the letters before them did not move.
        for (std::size_t q = before; q < quads; ++q)
            rects.push_back(toPixels(quadBounds(&(*vertices)[q * kQuad]), combined));
    }
}

namespace {

/** Joins rectangles that touch or nearly do, so a cluster of small changes is drawn in one go. */
void mergeRects(std::vector<sf::IntRect>& rects) {
    constexpr int kNear = 8;
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const sf::IntRect& a = rects[i];
                const sf::IntRect& b = rects[j];
                const sf::IntRect grown(a.left - kNear, a.top - kNear, a.width + 2 * kNear,
                                        a.height + 2 * kNear);
                if (!grown.intersects(b))
                    continue;
                const int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
                const int right = std::max(a.left + a.width, b.left + b.width);
                const int bottom = std::max(a.top + a.height, b.top + b.height);
                rects[i] = {left, top, right - left, bottom - top};
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
        }
    }
}

} // namespace

FrameRecorder::Damage FrameRecorder::damage() const {
    Damage full;
    if (m_invalid || m_shown.empty() || m_frameHash != m_shownFrameHash)
        return full;
    // Calls drawn alike in both frames (the same hash, as many times as both have it) leave the
    // same pixels, as long as they come in the same order. The rest changed where they reach:
    // calls gone, calls new, and texts that only grew, whose old letters stay as they were.
    // A frame has a few dozen calls: sorted copies of the hashes count them without a hash table.
    std::vector<std::uint64_t> oldSorted(m_shown.size()), newSorted(m_count);
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        oldSorted[i] = m_shown[i].hash;
    for (std::size_t i = 0; i < m_count; ++i)
        newSorted[i] = m_calls[i].hash;
    std::sort(oldSorted.begin(), oldSorted.end());
    std::sort(newSorted.begin(), newSorted.end());
    const auto count = [](const std::vector<std::uint64_t>& sorted, std::uint64_t h) {
        const auto [from, to] = std::equal_range(sorted.begin(), sorted.end(), h);
        return static_cast<int>(to - from);
    };
    // Marks the first min(old, new) calls of each hash as common, in each frame's order.
    const auto markCommon = [&](std::size_t n, auto hashOf, const std::vector<std::uint64_t>& own,
                                std::vector<bool>& common) {
        std::vector<int> taken(own.size()); // at the first place of each hash in own
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t h = hashOf(i);
            const auto at = std::lower_bound(own.begin(), own.end(), h) - own.begin();
            common[i] =
                taken[static_cast<std::size_t>(at)]++ < std::min(count(oldSorted, h), count(newSorted, h));
        }
    };
    std::vector<bool> oldCommon(m_shown.size()), newCommon(m_count);
    markCommon(
        m_shown.size(), [&](std::size_t i) { return m_shown[i].hash; }, oldSorted, oldCommon);
    markCommon(
        m_count, [&](std::size_t i) { return m_calls[i].hash; }, newSorted, newCommon);
    // A text that only grew is paired with the text it was (the first unpaired old text of the same
    // key, which must be a start of it).
    std::vector<int> pairedWith(m_count, -1);
    std::vector<bool> oldPaired(m_shown.size());
    for (std::size_t i = 0; i < m_count; ++i) {
        if (newCommon[i] || !m_calls[i].textKey)
            continue;
        std::size_t old = 0;
        while (old < m_shown.size() &&
               (oldCommon[old] || oldPaired[old] || m_shown[old].textKey != m_calls[i].textKey))
            ++old;
        if (old == m_shown.size())
            continue;
        const auto& now = std::get<TextCall>(m_calls[i].what).text.getString();
        const auto& before = m_shown[old].text;
        if (before.size() >= now.getSize() || !std::equal(before.begin(), before.end(), now.getData()))
            continue;
        pairedWith[i] = static_cast<int>(old);
        oldPaired[old] = true;
    }
    std::vector<std::uint64_t> oldOrder, newOrder;
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        if (oldCommon[i] || oldPaired[i])
            oldOrder.push_back(oldCommon[i] ? m_shown[i].hash : m_shown[i].textKey);
    for (std::size_t i = 0; i < m_count; ++i)
        if (newCommon[i] || pairedWith[i] >= 0)
            newOrder.push_back(newCommon[i] ? m_calls[i].hash : m_calls[i].textKey);
    if (oldOrder != newOrder)
        return full;

    Damage damage;
    damage.full = false;
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        if (!oldCommon[i] && !oldPaired[i])
            damage.rects.push_back(m_shown[i].bounds);
    for (std::size_t i = 0; i < m_count; ++i) {
        if (newCommon[i])
            continue;
        if (pairedWith[i] < 0) {
            damage.rects.push_back(m_calls[i].bounds);
            continue;
        }
        const TextCall& text = std::get<TextCall>(m_calls[i].what);
        addGlyphRects(text.text, text.states, m_shown[static_cast<std::size_t>(pairedWith[i])].text.size(),
                      damage.rects);
    }
    std::erase_if(damage.rects, [](const sf::IntRect& r) { return r.width <= 0 || r.height <= 0; });
    mergeRects(damage.rects);
    long long area = 0;
    for (const sf::IntRect& r : damage.rects)
        area += static_cast<long long>(r.width) * r.height;
    // Beyond half the window, drawing it all is as cheap as drawing the parts.
    if (area * 2 > static_cast<long long>(m_size.x) * m_size.y)
        return full;
    return damage;
}

void FrameRecorder::markPresented(std::uint64_t pixels) {
    m_presented = m_signature;
    m_forced = false;
    m_invalid = m_sizeFrames > 1;
    if (m_sizeFrames > 0)
        --m_sizeFrames;
    ++m_presentedFrames;
    m_presentedPixels += pixels;
    m_shownFrameHash = m_frameHash;
    m_shown.resize(m_count);
    for (std::size_t i = 0; i < m_count; ++i) {
        const Call& call = m_calls[i];
        Shown& shown = m_shown[i];
        shown.hash = call.hash;
        shown.bounds = call.bounds;
        shown.textKey = call.textKey;
        if (const auto* text = std::get_if<TextCall>(&call.what))
            shown.text.assign(text->text.getString().getData(),
                              text->text.getString().getData() + text->text.getString().getSize());
        else
            shown.text.clear();
    }
}

void FrameRecorder::reset() {
    m_calls.clear();
    m_count = 0;
    m_signature = 0;
    m_presented = 0;
    m_invalid = true;
    m_forced = false;
    m_sizeFrames = 0;
    m_shown.clear();
    m_shownFrameHash = 0;
    m_boundsLayout = 0;
}

FrameRecorder& Frame() {
    static FrameRecorder recorder;
    return recorder;
}

} // namespace crv

#include "base/FrameRecorder.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Shape.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/VertexArray.hpp>

#include <bit>
#include <cstring>

namespace crv {

namespace {

// SFML numbers every texture's pixels for its render target's cache (a new number on every
// creation and update, never reused) but keeps that number private. An explicit instantiation may
// name a private member, which is how the number is read here.
struct TextureCacheId {
    using type = sf::Uint64 sf::Texture::*;
};
TextureCacheId::type cacheIdMember(TextureCacheId);
template <typename Tag, typename Tag::type Member> struct ReadPrivate {
    friend typename Tag::type cacheIdMember(Tag) { return Member; }
};
template struct ReadPrivate<TextureCacheId, &sf::Texture::m_cacheId>;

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

enum CallKind : std::uint64_t {
    KIND_CLEAR = 1,
    KIND_SPRITE,
    KIND_TEXT,
    KIND_SHAPE,
    KIND_VERTICES,
    KIND_FRAME
};

sf::RenderStates withTransform(sf::RenderStates states, const sf::Transform& own) {
    states.transform *= own;
    return states;
}

} // namespace

std::uint64_t TextureIdentity(const sf::Texture* texture) {
    return texture ? texture->*cacheIdMember(TextureCacheId{}) : 0;
}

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
    Hash hash(KIND_TEXT);
    const sf::String& string = text.getString();
    hash.add(string.getData(), string.getSize() * sizeof(sf::Uint32));
    hash.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(font)));
    hash.add(font ? TextureIdentity(&font->getTexture(text.getCharacterSize())) : 0);
    hash.add(static_cast<std::uint64_t>(text.getCharacterSize()) << 32 | text.getStyle());
    hash.add(text.getLetterSpacing());
    hash.add(text.getLineSpacing());
    hash.add(text.getFillColor());
    hash.add(text.getOutlineColor());
    hash.add(text.getOutlineThickness());
    hash.add(withTransform(states, text.getTransform()).transform);
    hash.addStates(states, false);
    hash.add(states.shader ? ++m_unhashable : 0);
    Call* call = next(hash.value());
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
    if (!call)
        return;
    if (!std::holds_alternative<VertexCall>(call->what))
        call->what = VertexCall{};
    auto& held = std::get<VertexCall>(call->what);
    held.vertices.assign(vertices, vertices + count);
    held.type = type;
    held.states = states;
}

void FrameRecorder::replay(sf::RenderTarget& target) const {
    for (std::size_t i = 0; i < m_count; ++i) {
        const auto& what = m_calls[i].what;
        if (const auto* clear = std::get_if<Clear>(&what))
            target.clear(clear->colour);
        else if (const auto* sprite = std::get_if<SpriteCall>(&what))
            target.draw(sprite->sprite, sprite->states);
        else if (const auto* text = std::get_if<TextCall>(&what))
            target.draw(text->text, text->states);
        else if (const auto* shape = std::get_if<ShapeCall>(&what))
            target.draw(shape->shape, shape->states);
        else if (const auto* call = std::get_if<VertexCall>(&what); call && !call->vertices.empty())
            target.draw(call->vertices.data(), call->vertices.size(), call->type, call->states);
    }
}

void FrameRecorder::markPresented() {
    m_presented = m_signature;
    m_invalid = false;
    ++m_presentedFrames;
}

void FrameRecorder::reset() {
    m_calls.clear();
    m_count = 0;
    m_signature = 0;
    m_presented = 0;
    m_invalid = true;
}

FrameRecorder& Frame() {
    static FrameRecorder recorder;
    return recorder;
}

} // namespace crv

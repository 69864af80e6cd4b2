// The frame recorder: what counts as a change of the frame, and drawing the recorded frame.
#include "base/FrameRecorder.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Builds a w by h texture of one colour by way of an image; the caller owns the returned texture.
// Scene uses it at 20 by 20 for the red and green pictures.
sf::Texture filled(unsigned w, unsigned h, sf::Color colour) {
    sf::Image image;
    image.create(w, h, colour);
    sf::Texture texture;
    texture.loadFromImage(image);
    return texture;
}

// A small scene: a clear colour, a sprite, a text, a rectangle; each row changes one thing.
struct Scene {
    // Members initialise in declaration order. The sprite is built from red, so red must stay
    // declared above it.
    sf::Color clear = sf::Color::Blue;
    sf::Texture red = filled(20, 20, sf::Color::Red);
    sf::Texture green = filled(20, 20, sf::Color::Green);
    sf::Sprite sprite{red};
    sf::Font font;
    // The text is only assigned in the constructor, after the font has loaded, since a text keeps
    // a reference to its font.
    sf::Text text;
    sf::RectangleShape box{sf::Vector2f(30.f, 10.f)};
    sf::Transform camera;

    // If the system font file is missing, the EXPECT fails but the scene is still built, with an
    // empty font. The "set to the value it had" case depends on the sprite starting at 10,10.
    Scene() {
        EXPECT_TRUE(font.loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        text = sf::Text(L"Hello", font, 12);
        sprite.setPosition(10.f, 10.f);
        box.setPosition(40.f, 40.f);
    }
    // One recorded frame in the order a host draws one: begin on the target, clear, then three
    // draws, all under the camera transform. Two calls with an unchanged scene must record the
    // same frame.
    void record(crv::FrameRecorder& frame, const sf::RenderTarget& target) {
        frame.begin(target);
        frame.clear(clear);
        sf::RenderStates states;
        states.transform = camera;
        frame.draw(sprite, states);
        frame.draw(text, states);
        frame.draw(box, states);
    }
};

// Each case gets a fresh scene and recorder. The first recording must need presenting; after
// markPresented, an identical second recording must not. After the case's change, a third
// recording needs presenting exactly when the change is visible. "texture pixels updated in place"
// keeps the same texture object, so detection cannot rest on texture identity alone.
TEST(FrameRecorder, EveryVisibleChangeMakesANewFrameAndNothingElseDoes) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        bool visible;
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"a property set to the value it had", [](Scene& s) { s.sprite.setPosition(10.f, 10.f); }, false},
        {"sprite moved", [](Scene& s) { s.sprite.move(1.f, 0.f); }, true},
        {"sprite faded", [](Scene& s) { s.sprite.setColor(sf::Color(255, 255, 255, 128)); }, true},
        {"sprite swapped", [](Scene& s) { s.sprite.setTexture(s.green); }, true},
        {"sprite rect", [](Scene& s) { s.sprite.setTextureRect(sf::IntRect(0, 0, 10, 10)); }, true},
        {"sprite rotated", [](Scene& s) { s.sprite.setRotation(5.f); }, true},
        {"texture pixels updated in place", [](Scene& s) { s.red.update(filled(20, 20, sf::Color::Cyan)); },
         true},
        {"clear colour", [](Scene& s) { s.clear = sf::Color::Black; }, true},
        {"camera moved", [](Scene& s) { s.camera.translate(3.f, 0.f); }, true},
        {"text letter", [](Scene& s) { s.text.setString(L"Hellp"); }, true},
        {"text colour", [](Scene& s) { s.text.setFillColor(sf::Color::Yellow); }, true},
        {"text size", [](Scene& s) { s.text.setCharacterSize(13); }, true},
        {"box outline", [](Scene& s) { s.box.setOutlineThickness(-4.f); }, true},
        {"box size", [](Scene& s) { s.box.setSize(sf::Vector2f(31.f, 10.f)); }, true},
    };
    // One target serves every case: it never changes between recordings, so only the scene's
    // change can make a difference.
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(100, 100));
    for (const Case& c : cases) {
        Scene scene;
        crv::FrameRecorder frame;
        scene.record(frame, target);
        EXPECT_TRUE(frame.needsPresent()) << "the first frame is always presented";
        frame.markPresented();
        scene.record(frame, target);
        EXPECT_FALSE(frame.needsPresent()) << c.name << ": recorded twice, unchanged";
        c.change(scene);
        scene.record(frame, target);
        EXPECT_EQ(frame.needsPresent(), c.visible) << c.name;
    }
}

TEST(FrameRecorder, AViewOrTargetChangeOrALostScreenMakesANewFrame) {
    sf::RenderTexture small, large;
    ASSERT_TRUE(small.create(100, 100));
    ASSERT_TRUE(large.create(120, 100));
    Scene scene;
    crv::FrameRecorder frame;
    scene.record(frame, small);
    frame.markPresented();
    scene.record(frame, large);
    EXPECT_TRUE(frame.needsPresent()) << "a resized target";
    // No markPresented followed the larger target, yet recording the small one again needs
    // nothing. The comparison is with the frame last presented, which was on the small target, not
    // with the last one recorded.
    scene.record(frame, small);
    EXPECT_FALSE(frame.needsPresent());
    // invalidate forces the next recording to be presented even though the scene and target equal
    // the presented frame.
    frame.invalidate();
    scene.record(frame, small);
    EXPECT_TRUE(frame.needsPresent()) << "the screen lost the frame (exposed, new editor line)";
    frame.markPresented();
    sf::View view = small.getView();
    view.move(5.f, 0.f);
    small.setView(view);
    scene.record(frame, small);
    EXPECT_TRUE(frame.needsPresent()) << "a moved view";
}

// crv::TextureIdentity must tell apart two textures that may share an address. The recorder has to
// treat a texture made in a freed one's place as new, or it would keep showing the old pixels.
TEST(FrameRecorder, ATextureFreedAndAnotherMadeInItsPlaceIsAChange) {
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(50, 50));
    crv::FrameRecorder frame;
    auto first = std::make_unique<sf::Texture>(filled(20, 20, sf::Color::Red));
    const std::uint64_t firstId = crv::TextureIdentity(first.get());
    frame.begin(target);
    frame.draw(sf::Sprite(*first));
    frame.markPresented();
    // The first texture is freed before the second is made, so the allocator can reuse its block.
    first.reset();
    // The allocator hands the freed block straight back: same address, other pixels.
    auto second = std::make_unique<sf::Texture>(filled(20, 20, sf::Color::Green));
    EXPECT_NE(crv::TextureIdentity(second.get()), firstId);
    frame.begin(target);
    frame.draw(sf::Sprite(*second));
    EXPECT_TRUE(frame.needsPresent());
}

// The same scene is drawn straight onto one target and recorded then replayed onto another. Every
// pixel must match. A camera offset of 2,3 and an outline-only box with a transparent fill widen
// what the replay must reproduce.
TEST(FrameRecorder, ReplayDrawsWhatWasRecorded) {
    sf::RenderTexture direct, replayed;
    ASSERT_TRUE(direct.create(100, 100));
    ASSERT_TRUE(replayed.create(100, 100));
    Scene scene;
    scene.camera.translate(2.f, 3.f);
    scene.box.setOutlineThickness(-4.f);
    scene.box.setOutlineColor(sf::Color::Red);
    scene.box.setFillColor(sf::Color::Transparent);
    sf::RenderStates states;
    states.transform = scene.camera;
    direct.clear(scene.clear);
    direct.draw(scene.sprite, states);
    direct.draw(scene.text, states);
    direct.draw(scene.box, states);
    direct.display();
    crv::FrameRecorder frame;
    scene.record(frame, replayed);
    frame.replay(replayed);
    replayed.display();
    const sf::Image a = direct.getTexture().copyToImage();
    const sf::Image b = replayed.getTexture().copyToImage();
    // ASSERT stops at the first differing pixel and reports its coordinates instead of flooding
    // the output.
    for (unsigned y = 0; y < 100; ++y)
        for (unsigned x = 0; x < 100; ++x)
            ASSERT_EQ(a.getPixel(x, y).toInteger(), b.getPixel(x, y).toInteger()) << x << "," << y;
}

// A picture marked opaque is written over what is below instead of blended with it: the frame must
// be the one blending would give, scaled and smoothed at fractional places, and a picture tinted
// see-through or drawn with another blend mode must still be blended.
TEST(FrameRecorder, AnOpaquePictureCoversWhatIsBelowAsBlendingWould) {
    // The lower picture's alpha runs from 60 at x = 0 to 249 at x = 63, so what lies below is
    // partly see-through and blending changes the result. The colour channels stay within a byte:
    // x*4 reaches 252 and y*5 reaches 235.
    sf::Image below;
    below.create(64, 48);
    sf::Image picture;
    picture.create(17, 13);
    for (unsigned y = 0; y < 48; ++y)
        for (unsigned x = 0; x < 64; ++x)
            below.setPixel(x, y, sf::Color(x * 4, y * 5, 90, static_cast<sf::Uint8>(60 + x * 3)));
    // Every pixel of the picture has alpha 255, so marking its texture opaque matches its content.
    // Its channels stay in range: 255 - 12*19 = 27 and (16*12) % 256 = 192.
    for (unsigned y = 0; y < 13; ++y)
        for (unsigned x = 0; x < 17; ++x)
            picture.setPixel(x, y, sf::Color(x * 15, 255 - y * 19, (x * y) % 256, 255));
    sf::Texture belowTexture, opaque;
    ASSERT_TRUE(belowTexture.loadFromImage(below));
    ASSERT_TRUE(opaque.loadFromImage(picture));
    // Smoothing, a fractional position and scales of 3.3 and 2.7 give interpolated texels on every
    // drawn pixel. The covering path must reproduce the filtered result exactly, not just a plain
    // copy.
    opaque.setSmooth(true);
    crv::MarkTextureOpaque(opaque);
    ASSERT_TRUE(crv::TextureOpaque(&opaque));

    struct Case {
        const char* name;
        sf::Color colour;
        sf::BlendMode blend;
    };
    // The four cases split in two. Under alpha blending, a white tint or an opaque tint keep the
    // picture opaque, so it may cover what is below. A tint with alpha 140, or additive blending,
    // needs a real blend. All four must give the same pixels as drawing directly.
    const Case cases[] = {
        {"opaque", sf::Color::White, sf::BlendAlpha},
        {"tinted, still opaque", sf::Color(200, 120, 255), sf::BlendAlpha},
        {"tinted see-through", sf::Color(255, 255, 255, 140), sf::BlendAlpha},
        {"added", sf::Color::White, sf::BlendAdd},
    };
    for (const Case& c : cases) {
        sf::Sprite back(belowTexture), front(opaque);
        back.setScale(1.5f, 1.5f);
        front.setColor(c.colour);
        front.setPosition(10.37f, 7.61f);
        front.setScale(3.3f, 2.7f);
        sf::RenderTexture direct, replayed;
        ASSERT_TRUE(direct.create(100, 80));
        ASSERT_TRUE(replayed.create(100, 80));
        // The clear colour has alpha 0, so the destination alpha after the lower sprite varies
        // across the target, and blending it differs from overwriting it.
        direct.clear(sf::Color(10, 20, 30, 0));
        direct.draw(back);
        direct.draw(front, c.blend);
        direct.display();
        crv::FrameRecorder frame;
        frame.begin(replayed);
        frame.clear(sf::Color(10, 20, 30, 0));
        frame.draw(back, sf::RenderStates::Default);
        frame.draw(front, sf::RenderStates(c.blend));
        frame.replay(replayed);
        replayed.display();
        const sf::Image a = direct.getTexture().copyToImage();
        const sf::Image b = replayed.getTexture().copyToImage();
        // Differing pixels are counted rather than asserted one by one, so each case reports a
        // single failure with its count and name.
        int differ = 0;
        for (unsigned y = 0; y < 80; ++y)
            for (unsigned x = 0; x < 100; ++x)
                differ += a.getPixel(x, y) != b.getPixel(x, y);
        EXPECT_EQ(differ, 0) << c.name;
    }
}

} // namespace

// The texture and font pools over real PNG files, a real TrueType font and real ZIP archives.

#include "resources/NovelFolder.hpp"

#include "base/Utf.hpp"
#include "resources/ResourcePool.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>

#include <sys/resource.h>

#include <string>
#include <vector>

using crvtest::dejaVuSans;
using crvtest::makePng;
using crvtest::makeZip;
using crvtest::NovelFolder;
using crvtest::NovelSession;

namespace {

// Two distinct colours for the same path, one loose on disk and one inside the archive, let a
// single pixel read show which source the pool actually loaded.
const sf::Color kLoose = sf::Color::Red;
const sf::Color kArchived = sf::Color::Blue;

// Copies the GPU texture back into an image to read its top-left pixel; every PNG these tests
// write is one solid colour, so that pixel identifies the file.
sf::Color colourOf(const crv::Texture& texture) {
    return texture.texture.copyToImage().getPixel(0, 0);
}

} // namespace

// bg1.png exists both loose and archived and is asked for first, so the pool settles on loading
// from disk; only.png exists only in the archive and must still load, through a stream, without
// changing that decision.
TEST(TexturePool, DiskFirstIsDecidedOnceAndArchiveOnlyFilesStillLoad) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Images/bg1.png", makePng(4, 4, kLoose));
        novel.write("Images.crvdat", makeZip({{"Images/bg1.png", makePng(4, 4, kArchived)},
                                              {"Images/only.png", makePng(2, 3, kArchived)}}));
    });
    auto& pool = crv::TexturePool();
    std::shared_ptr<crv::Texture> bg, only;
    ASSERT_TRUE(pool.get(bg, L"Images/bg1.png"));
    EXPECT_EQ(colourOf(*bg), kLoose); // the loose file overrides the archived one
    // A disk load keeps no stream, so a null stream is how the test tells the loose file was used.
    EXPECT_EQ(bg->stream, nullptr);
    EXPECT_TRUE(bg->texture.isSmooth());
    // Only the file name is kept, without its folder; the same name is the pool's key, as the next
    // tests show.
    EXPECT_EQ(bg->name, L"bg1.png");
    EXPECT_TRUE(pool.loadMethodSet());
    EXPECT_FALSE(pool.loadsFromStream());

    ASSERT_TRUE(pool.get(only, L"Images/only.png"));
    ASSERT_NE(only->stream, nullptr);
    // Once the texture is uploaded the stream is closed, so an archived texture holds no open file
    // afterwards.
    EXPECT_FALSE(only->stream->isOpen()); // uploaded: the file (and its descriptor) is let go
    EXPECT_EQ(only->texture.getSize(), sf::Vector2u(2, 3));
    EXPECT_FALSE(pool.loadsFromStream());

    // Two loads took place but the method is logged once: the decision is made on the first
    // successful load only.
    EXPECT_EQ(session.count("LOAD METHOD SET"), 1);
    EXPECT_EQ(session.count("\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_FILE \n\n"), 1);
    // refs:1 is the single caller holding only.png, and pool_size:2 counts bg1.png and only.png.
    EXPECT_NE(session.log().find(
                  "[ResourcePool::getNewResource] filename:only.png, filepath:Images/only.png refs:1, "
                  "pool_size:2, line(m:"),
              std::string::npos);
}

// With no loose file present the first load goes through the archive stream, and that choice is
// fixed for later loads.
TEST(TexturePool, StreamFirstIsDecidedOnceAndTheDiskIsNeverTriedAgain) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Images.crvdat", makeZip({{"Images/a.png", makePng(2, 2, kArchived)},
                                              {"Images/b.png", makePng(2, 2, kArchived)}}));
    });
    auto& pool = crv::TexturePool();
    std::shared_ptr<crv::Texture> a, b;
    ASSERT_TRUE(pool.get(a, L"Images/a.png"));
    EXPECT_TRUE(pool.loadsFromStream());
    // A loose file that appears later is not read from disk: it comes through the stream.
    session.folder().write("Images/b.png", makePng(2, 2, kLoose));
    // b.png now exists loose, yet its texture still carries a stream, so it was read from the
    // archive and not from disk.
    ASSERT_TRUE(pool.get(b, L"Images/b.png"));
    EXPECT_NE(b->stream, nullptr);
    EXPECT_EQ(session.count("LOAD METHOD SET"), 1);
    EXPECT_EQ(session.count("\n[ResourcePool::getNewResource] LOAD METHOD SET: LOAD_FROM_STREAM \n\n"), 1);

    // Tests may start the decision over.
    pool.resetLoadMethod();
    // After resetLoadMethod the pool is undecided again, so the next load can choose disk or
    // stream anew.
    EXPECT_FALSE(pool.loadMethodSet());
}

// The pool is keyed by file name alone, so Images/a.png and Images/sub/a.png collide on a.png: the
// second get returns the first entry with a warning, and once every owner lets go the entry is
// reloaded from whichever path is asked next.
TEST(TexturePool, OneEntryPerFileNameSharedLiveAndReloadedWhenExpired) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Images/a.png", makePng(2, 2, kLoose));
        novel.write("Images/sub/a.png", makePng(2, 2, sf::Color::Green));
    });
    auto& pool = crv::TexturePool();
    std::shared_ptr<crv::Texture> first, second;
    ASSERT_TRUE(pool.get(first, L"Images/a.png"));
    ASSERT_TRUE(pool.get(second, L"Images/sub/a.png"));
    EXPECT_EQ(first, second); // the second folder's a.png is the first one's entry
    // Red, not green: the sub folder's file was never read.
    EXPECT_EQ(colourOf(*second), kLoose);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_NE(
        session.log().find("[ResourcePool::getExistingResource] filename:a.png, refs:2, pool_size:1 \n"),
        std::string::npos);
    EXPECT_NE(session.log().find(
                  "WARNING. (ResourcePool::getExistingResource) 'Images/sub/a.png' and 'Images/a.png' "
                  "share the pool key:a.png. 'Images/a.png' is used for both \n"),
              std::string::npos)
        << "the author learns why the other image shows";
    std::shared_ptr<crv::Texture> same;
    ASSERT_TRUE(pool.get(same, L"Images/a.png"));
    // A second warning is searched for starting just past the first one; finding none shows that
    // asking for the same path again is not reported as a collision.
    const std::string log = session.log();
    EXPECT_EQ(log.find("share the pool key", log.find("share the pool key") + 1), std::string::npos)
        << "the same path again is no collision";
    same.reset();

    first.reset();
    second.reset();
    // The pool itself owns nothing, but the entry for a.png remains, now with an expired
    // reference.
    EXPECT_EQ(pool.size(), 1u); // the pool never keeps one alive, but remembers the name
    std::shared_ptr<crv::Texture> again;
    // The expired entry is released and reloaded from the path asked now, so the texture turns
    // green and the pool size stays 1 because the entry is replaced, not added.
    ASSERT_TRUE(pool.get(again, L"Images/sub/a.png"));
    EXPECT_NE(
        session.log().find("WARNING. (ResourcePool::getExistingResource) filename:a.png, refs:0. RELEASING. "
                           "WILL RELOAD. \n"),
        std::string::npos);
    EXPECT_EQ(colourOf(*again), sf::Color::Green);
    EXPECT_EQ(pool.size(), 1u);
}

// a.png has two owners and b.png one, so releasing one owner and then forcing removal can be told
// apart.
TEST(TexturePool, ReleasingOneOrAll) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Images/a.png", makePng(2, 2, kLoose));
        novel.write("Images/b.png", makePng(2, 2, kLoose));
    });
    auto& pool = crv::TexturePool();
    std::shared_ptr<crv::Texture> a1, a2, b;
    ASSERT_TRUE(pool.get(a1, L"Images/a.png"));
    ASSERT_TRUE(pool.get(a2, L"Images/a.png"));
    ASSERT_TRUE(pool.get(b, L"Images/b.png"));

    // With erase false the caller's pointer is cleared, but a2 still owns the texture, so both
    // entries stay and the log shows refs:1.
    pool.rel(a1, false); // another owner remains: the entry stays
    EXPECT_EQ(a1, nullptr);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_NE(
        session.log().find("[ResourcePool::rel] filename:a.png refs:1, pool_size:2, eraseFromPool:false \n"),
        std::string::npos);

    // holder keeps the old texture alive, so the address cannot be reused and the later inequality
    // proves the next get built a new texture.
    const crv::Texture* kept = a2.get();
    std::shared_ptr<crv::Texture> holder = a2;
    // With erase true the entry leaves the pool even though holder still owns the texture.
    pool.rel(a2, true); // the entry goes; the remaining owner keeps its texture, the next get is fresh
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(holder.get(), kept);
    std::shared_ptr<crv::Texture> fresh;
    ASSERT_TRUE(pool.get(fresh, L"Images/a.png"));
    EXPECT_NE(fresh.get(), kept);

    std::shared_ptr<crv::Texture> none;
    // Releasing an empty pointer only logs it.
    pool.rel(none, false);
    EXPECT_NE(session.log().find("[ResourcePool::rel] image is nullptr \n"), std::string::npos);
    // A texture the pool never handed out is still cleared from the caller and logged as not
    // found, matched by its name elsewhere.png.
    auto stranger = std::make_shared<crv::Texture>();
    stranger->name = L"elsewhere.png";
    pool.rel(stranger, false);
    EXPECT_EQ(stranger, nullptr);
    EXPECT_NE(session.log().find("[ResourcePool::rel] search texture not found. filename:elsewhere.png \n"),
              std::string::npos);

    // At this point fresh holds a.png and b holds b.png, each with one owner outside the pool.
    pool.printPool();
    EXPECT_NE(session.log().find("[ResourcePool::printPool] pool contents. name:\"b.png\" use_count:1 \n"),
              std::string::npos);
    // Clearing the whole pool warns for each entry an owner still holds (a.png through fresh,
    // b.png through b), then logs an empty pool and COMPLETE.
    pool.releaseAllResources();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_NE(b, nullptr); // owners keep what they hold
    const std::string log = session.log();
    EXPECT_NE(log.find("[releaseAllResources] WARNING. name:a.png use_count:1 \n"), std::string::npos);
    EXPECT_NE(log.find("[releaseAllResources] WARNING. name:b.png use_count:1 \n"), std::string::npos);
    EXPECT_NE(log.find("[ResourcePool::printPool] pool empty \n[releaseAllResources] COMPLETE \n\n"),
              std::string::npos);
}

// A scene full of archived images must not hold one open file per image.
TEST(TexturePool, ArchivedTexturesDoNotKeepFilesOpen) {
    // The soft limit on open files is set to 200 while 300 archived images are loaded; loading all
    // of them shows no texture keeps its archive file open.
    constexpr int kImages = 300;
    NovelSession session([](NovelFolder& novel) {
        std::vector<std::pair<std::string, std::string>> files;
        // One encoded 1 x 1 PNG is reused as the body of all 300 entries.
        const std::string png = makePng(1, 1, kArchived);
        for (int i = 0; i < kImages; ++i)
            files.emplace_back("Images/img" + std::to_string(i) + ".png", png);
        novel.write("Images.crvdat", makeZip(files));
    });
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Only the soft limit is lowered; keeping the hard limit lets the original be restored
    // afterwards.
    const rlimit low{200, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<std::shared_ptr<crv::Texture>> held(kImages);
    int loaded = 0;
    for (int i = 0; i < kImages; ++i)
        loaded += crv::TexturePool().get(held[i], L"Images/img" + std::to_wstring(i) + L".png") ? 1 : 0;
    // The old limit is restored before the assertion, so a failure does not leave later tests
    // short of file descriptors.
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(loaded, kImages);
}

// Unlike a texture, an archived font keeps its stream open, because glyphs are rasterised from it
// later.
TEST(FontPool, ArchivedFontKeepsItsStreamAndDrawsGlyphsLater) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Fonts.crvdat", makeZip({{"Fonts/DejaVuSans.ttf", dejaVuSans()}}));
    });
    std::shared_ptr<crv::Font> font;
    ASSERT_TRUE(crv::FontPool().get(font, L"Fonts/DejaVuSans.ttf"));
    ASSERT_NE(font->stream, nullptr);
    EXPECT_TRUE(font->stream->isOpen());
    EXPECT_TRUE(crv::FontPool().loadsFromStream());
    EXPECT_EQ(font->font.getInfo().family, "DejaVu Sans");
    // Glyphs are read from the stream only now, long after the load.
    const sf::Glyph& glyph = font->font.getGlyph(L'\x3A9', 40, false);
    // A positive glyph width shows the Omega glyph was read from the still-open stream after
    // loading.
    EXPECT_GT(glyph.bounds.width, 0.f);
    EXPECT_NE(session.log().find("LOAD_FROM_STREAM"), std::string::npos);
}

// Each bad path must make get fail, clear the caller's pointer, log its reason and leave the pool
// empty and undecided.
TEST(ResourcePools, BadInputIsLoggedAndRefused) {
    NovelSession session([](NovelFolder& novel) {
        novel.write("Images/fake.png", "this is not a PNG image at all");
        novel.write("Images/good.png", makePng(2, 2, kLoose));
        novel.write("Fonts/empty.ttf", "");
        novel.writeOutside("secret.png", makePng(2, 2, kLoose));
    });
    // An absolute path outside the novel's folder, tried as a script path.
    const std::string outside = (session.folder().outside() / "secret.png").string();
    auto& textures = crv::TexturePool();
    // The pointer starts non-null so each failure has to reset it to pass.
    std::shared_ptr<crv::Texture> texture = std::make_shared<crv::Texture>();
    struct Case {
        std::wstring path;
        std::string logLine;
    };
    // Images/../../secret.png reaches PhysFS and fails there, while ../secret.png is rejected by
    // the pool's own check before any open; the absolute path is reported as not found.
    const std::vector<Case> cases = {
        {L"Images/fake.png",
         "[ResourcePool::getNewResource] loadFromStream FAILED. filepath:Images/fake.png \n"},
        {L"Images/missing.png", "[ResourcePool::getNewResource] PHYSFS_openRead FAILED. "
                                "filepath:Images/missing.png. err-msg:not found \n"},
        {L"Images/../../secret.png", "PHYSFS_openRead FAILED. filepath:Images/../../secret.png. err-msg:"},
        {L"../secret.png", "WARNING. (ResourcePool::getNewResource) path leaves the novel's folder"},
        {crv::toWide(outside), "PHYSFS_openRead FAILED. filepath:" + outside + ". err-msg:not found"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(textures.get(texture, c.path)) << crv::toNarrow(c.path);
        EXPECT_EQ(texture, nullptr) << crv::toNarrow(c.path);
        EXPECT_NE(session.log().find(c.logLine), std::string::npos) << crv::toNarrow(c.path);
    }
    EXPECT_EQ(textures.size(), 0u);
    // None of the five failures settled a load method, and a valid file still loads afterwards.
    EXPECT_FALSE(textures.loadMethodSet()); // failures decide nothing
    ASSERT_TRUE(textures.get(texture, L"Images/good.png"));

    std::shared_ptr<crv::Font> font;
    // An empty font file fails while the font is being read and is logged; the pointer stays null.
    EXPECT_FALSE(crv::FontPool().get(font, L"Fonts/empty.ttf"));
    EXPECT_EQ(font, nullptr);
    EXPECT_NE(session.log().find("loadFromStream FAILED. filepath:Fonts/empty.ttf \n"), std::string::npos);
}

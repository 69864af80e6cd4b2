// The first screen's pictures decoded ahead on a worker thread: which files a script's opening names,
// and that the pool gets the same pixels from the worker as from decoding them itself.

#include "resources/NovelFolder.hpp"

#include "base/FrameRecorder.hpp"
#include "resources/ImagePrefetch.hpp"
#include "resources/ResourcePool.hpp"

#include <gtest/gtest.h>

#include <SFML/Graphics/Image.hpp>

#include <string>
#include <vector>

using crvtest::makePng;
using crvtest::NovelFolder;
using crvtest::NovelSession;

TEST(ImagePrefetch, TheFilesNamedBeforeTheFirstLineOfText) {
    NovelFolder novel;
    // Only the names matter here; the bytes are placeholders.
    for (const char* name : {"bg.png", "Up.PNG", "sub/c.png", "late.png", "d.png"})
        novel.write(std::string("Images/") + name, "x");
    struct Case {
        const char* name;
        std::wstring script;
        std::vector<std::string> paths;
    };
    // The first case stops at the line opening with a quote and lists bg.png once; the second
    // starts with the byte order mark and stops at an indented text line; the third drops paths
    // with .. or a leading slash, and the sound line.
    const std::vector<Case> cases = {
        {"commands in order, once each",
         L"bg bg.png\ncg x d.png 1 2 3\nbg bg.png\n\"Hello\nbg late.png\n",
         {"Images/bg.png", "Images/d.png"}},
        {"quoted, any case, subfolders, CRLF",
         L"\uFEFFcg x \"Up.PNG\",1\r\ncg y sub/c.png\r\n  \"text\r\ncg z late.png\r\n",
         {"Images/Up.PNG", "Images/sub/c.png"}},
        {"a name leaving the folder or not a picture",
         L"bg ../outside.png\nbg /etc/x.png\nsound bg.ogg\n",
         {}},
        {"text first", L"\"Hello\nbg bg.png\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crv::FirstScreenImages(c.script, L"Images/"), c.paths) << c.name;

    // Forty listed pictures and no text: the list is cut at kMaxFiles, so the check holds only
    // while kMaxFiles is below 40.
    std::wstring many;
    for (int i = 0; i < 40; ++i) {
        novel.write("Images/n" + std::to_string(i) + ".png", "x");
        many += L"cg n" + std::to_wstring(i) + L" n" + std::to_wstring(i) + L".png\n";
    }
    EXPECT_EQ(crv::FirstScreenImages(many, L"Images/").size(), crv::ImagePrefetch::kMaxFiles);
}

TEST(ImagePrefetch, ThePoolTakesTheWorkersPixelsAndBrokenOrUnplannedFilesAreDecodedAsBefore) {
    NovelSession session([](NovelFolder& novel) {
        // Alpha 128 makes a.png not opaque, while b.png is; broken.png keeps just its first 60
        // bytes.
        novel.write("Images/a.png", makePng(5, 3, sf::Color(10, 200, 30, 128)));
        novel.write("Images/b.png", makePng(2, 2, sf::Color::Blue));
        novel.write("Images/broken.png", makePng(40, 40, sf::Color::Red).substr(0, 60));
    });
    std::vector<std::shared_ptr<crv::Texture>> kept;
    {
        // This prefetch plans a.png and broken.png but not b.png.
        crv::ImagePrefetch prefetch(crv::FirstScreenImages(L"bg a.png\ncg x broken.png\n", L"Images/"));
        crv::DecodedImage taken;
        // Taken once: the pool's own loads below find it gone and decode the file themselves.
        EXPECT_TRUE(crv::ImagePrefetch::Take("Images/a.png", taken));
        EXPECT_EQ(taken.width, 5u);
        EXPECT_EQ(taken.height, 3u);
        EXPECT_FALSE(crv::ImagePrefetch::Take("Images/a.png", taken));
        EXPECT_FALSE(crv::ImagePrefetch::Take("Images/b.png", taken));
        // A second prefetch while one runs does nothing.
        crv::ImagePrefetch second(crv::FirstScreenImages(L"bg b.png\n", L"Images/"));
        EXPECT_FALSE(crv::ImagePrefetch::Take("Images/b.png", taken));
    }
    // The first prefetch is gone at the end of the block; this one plans all three, and the pool
    // loads below take a.png and b.png from it.
    crv::ImagePrefetch prefetch(
        crv::FirstScreenImages(L"bg a.png\ncg x broken.png\ncg y b.png\n", L"Images/"));
    for (const std::wstring name : {L"a.png", L"b.png"}) {
        std::shared_ptr<crv::Texture> texture;
        ASSERT_TRUE(crv::TexturePool().get(texture, L"Images/" + name));
        sf::Image expected;
        ASSERT_TRUE(expected.loadFromFile("Images/" + crv::toNarrow(name)));
        const sf::Image got = texture->texture.copyToImage();
        ASSERT_EQ(got.getSize(), expected.getSize());
        // SFML images hold four bytes per pixel, so this compares every RGBA byte.
        EXPECT_TRUE(std::equal(got.getPixelsPtr(), got.getPixelsPtr() + got.getSize().x * got.getSize().y * 4,
                               expected.getPixelsPtr()));
        // Whether a picture hides what is below it was found on the worker, as it decoded.
        EXPECT_EQ(crv::TextureOpaque(&texture->texture), name == L"b.png") << crv::toNarrow(name);
        // Holding the shared pointers keeps both textures alive until the test ends.
        kept.push_back(texture);
    }
    crv::DecodedImage left;
    EXPECT_FALSE(crv::ImagePrefetch::Take("Images/a.png", left)); // the pool took it
    std::shared_ptr<crv::Texture> broken;
    // The worker could not decode broken.png, so the pool decodes it itself and fails with the
    // same log line as without a prefetch.
    EXPECT_FALSE(crv::TexturePool().get(broken, L"Images/broken.png"));
    EXPECT_NE(session.log().find("ERROR. (ResourcePool) Images/broken.png: the image cannot be decoded: "),
              std::string::npos);
}

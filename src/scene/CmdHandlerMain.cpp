/*
 * Implements the image commands and hands their rows and save-slot kinds to the rest of the
 * engine. ExecuteBG and ExecuteCG turn a line's tokens into a file, a position, a layer and a
 * camera option, then call HandleCG_InsRm. HandleCG_InsRm either creates and registers a new
 * NSprite or records a new state of the existing image for the current line, then places it; a new
 * image also gets an alpha tween that fades it in. ExecuteCreateDummyCG draws a placeholder figure
 * on an off-screen canvas and writes it to the images folder through a temporary file. The
 * save-slot table sends saved cg and bg nodes back through HandleCG_InsRm, so a rebuilt image goes
 * through the same steps as a scripted one.
 */
#include "scene/CmdHandlerMain.hpp"

#include "base/AtomicFile.hpp"
#include "base/Clock.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "base/Paths.hpp"
#include "base/Utf.hpp"
#include "registry/Services.hpp"
#include "resources/ImageFile.hpp"
#include "resources/Limits.hpp"
#include "resources/PhysFsStream.hpp"
#include "resources/ResourcePool.hpp"
#include "resources/SlotFormat.hpp"
#include "scene/CmdHandlerLayer.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "scene/SlotKinds.hpp"
#include "scene/Tween.hpp"

#include <SFML/Graphics/CircleShape.hpp>
#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>

#include <cmath>
#include <cwchar>
#include <filesystem>

namespace crv {

namespace {

std::wstring noCameraWord() {
    return seam::word(L"CmdOptions_noCamera");
}

// An empty vocabulary word matches nothing, so an empty option never counts as noCamera.
bool isNoCamera(const std::wstring& option) {
    const std::wstring word = noCameraWord();
    return !word.empty() && option == word;
}

// Falls back to "Images/" before the system variables exist.
std::wstring imagesDir() {
    const auto* vars = Services::SysVars();
    return vars ? vars->images.dir : L"Images/";
}

// The pooled texture of file (relative to the images folder), or null when there is none; a missing
// one is logged with the texture binding's own line. Holding it keeps it pooled for the next bind.
std::shared_ptr<Texture> pooledImage(const std::wstring& file) {
    std::shared_ptr<Texture> texture;
    if (!TexturePool().get(texture, imagesDir() + file))
        OutputDebugStringN(L"texture does not exist:%s \n", file.c_str());
    return texture;
}

// An integer token as the cg command reads it: the number check first (logged once per line),
// then a conversion that cannot overflow.
bool integerToken(const std::wstring& token, int& out) {
    if (!NHelper::isNumber(token, true))
        return false;
    // A token can pass the number check yet overflow: "99999999999" is digits but not an int32, so
    // it is warned about and refused.
    if (NHelper::toInt32(token, out))
        return true;
    OutputDebugStringN(L"WARNING. NUMBER OUT OF RANGE:%s \n", token.c_str());
    return false;
}

// Output names of createDummyCG stay inside the images folder: the novel's one rule for paths from
// scripts (no absolute path, no "..", no link out of the folder), and a name, not a folder.
bool staysInImagesFolder(const std::wstring& name) {
    const std::wstring slashed = NormalisedPath(name);
    // A leading "/" would make the name absolute, and a trailing "/" would name a folder, not a
    // file.
    if (slashed.empty() || slashed.front() == L'/' || slashed.back() == L'/')
        return false;
    // The check resolves the full file that will be written (images folder, name and ".png"), so a
    // ".." or a link in the name is judged where it actually lands.
    return NovelDiskPath(imagesDir() + slashed + L".png").has_value();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// bg, cg

void HandleCG_InsRm(std::uint8_t kind, const std::wstring& name, const std::wstring& file, double x, double y,
                    std::int32_t layer, const std::wstring& option) {
    if (!Services::SysVars())
        return;
    ActivateRenderWindow();
    // Read once: the same line keys the new state and the fade-in tween.
    const int line = seam::mainLine();

    std::shared_ptr<NEntity> entity = getEntityWithName(name, true);
    sSprite* sprite = nullptr;
    const bool isNew = !entity;
    if (isNew) {
        auto image = std::make_shared<NSprite>(kind, name, layer);
        // The texture loads before the entity is registered, so a missing file leaves no half-made
        // entity behind.
        if (!image->loadTexture(file))
            return;
        sprite = image->getCurrentSprite();
        if (!sprite)
            return;
        // Fails when the name is already registered; the sprite is then dropped.
        if (!InsNovelEntity(image, layer, name))
            return;
        entity = image;
    } else {
        // A name held by a text box, button or other kind is refused rather than cast to NSprite.
        if (entity->getType() != NTYPE_CG && entity->getType() != NTYPE_BG) {
            OutputDebugStringN(
                L"\nERROR. (HandleCG_InsRm) entity:'%s' is already assigned to an entity not a cg or bg \n",
                name.c_str());
            return;
        }
        auto* image = static_cast<NSprite*>(entity.get());
        sprite = image->newState(line);
        if (!sprite)
            return;
        // The origin goes back to the top-left without moving the sprite, so the position set
        // below means the top-left corner again.
        setOriginKeepPlace(sprite, sf::Vector2f(0.f, 0.f));
        if (!image->loadTexture(file))
            return;
        // A hidden image comes back plain white and opaque; a visible one keeps its tint and only
        // regains full alpha.
        if (image->isHidden()) {
            image->setColor(sf::Color(255, 255, 255, 255));
        } else {
            const sf::Color c = sprite->getColor();
            image->setColor(sf::Color(c.r, c.g, c.b, 255));
        }
        sprite->setScale(1.f, 1.f);
        sprite->setRotation(0.f);
        image->clearTweens();
        image->setHidden(false);
        // Goes through the layer command's path, so a re-shown image is placed at the end of its
        // layer's list and draws above the others there.
        MoveToLayer({L"layer", name, std::to_wstring(layer)}, -1);
        image->setLayer(layer);
    }

    entity->setInCamera(!isNoCamera(option));
    // "^name" images are left out of save-slot screenshots; "^" alone is an ordinary name.
    entity->setShowInSaveScreenshot(!(name.size() >= 2 && name[0] == L'^'));
    sprite->setPosition(static_cast<float>(x), static_cast<float>(y));

    if (isNew) {
        // A new image starts nearly transparent and becomes opaque at its first tween step: at
        // once in the editor and while skipping, in the next frame while playing.
        const sf::Color c = sprite->getColor();
        // Alpha 1 rather than 0; the tween below takes it from 0 to 255.
        entity->setColor(sf::Color(c.r, c.g, c.b, 1));
        entity->addTween(line, Tween{.type = Alpha,
                                     .startTime = static_cast<double>(timeGetTime()),
                                     .startValue = 0,
                                     .endValue = 255});
    }
    // Only backgrounds are fitted to the view; a cg keeps its own size.
    if (kind == NTYPE_BG)
        fitToView(*sprite);
}

void ExecuteBG(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const std::size_t n = tokens.size();
    if (n < 2)
        return;
    // "bg a.png" and "bg a.png <noCamera word>" are the system form; any other three tokens, such
    // as "bg sky a.png", name a background. With no noCamera word in the vocabulary, three tokens
    // always take the named form.
    const bool systemForm = n == 2 || (n == 3 && isNoCamera(tokens[2]));
    if (systemForm) {
        // Hiding every background before a missing file is found would blank the scene: check the
        // file first.
        const std::shared_ptr<Texture> texture = pooledImage(tokens[1]);
        if (!texture)
            return;
        // Every background is hidden, sys_BG included; HandleCG_InsRm then shows sys_BG again, so
        // it ends up the only visible one.
        for (auto& background : getEntitiesWithNType(NTYPE_BG, false))
            background->setHidden(true);
        HandleCG_InsRm(NTYPE_BG, L"sys_BG", tokens[1], 0.0, 0.0, 0, n == 3 ? tokens[2] : L"");
        return;
    }
    // Named form: token 2 is the file and token 3, when present, the option.
    HandleCG_InsRm(NTYPE_BG, tokens[1], tokens[2], 0.0, 0.0, 0, n >= 4 ? tokens[3] : L"");
}

void ExecuteCG(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (tokens.size() < 6)
        return;
    int x = 0;
    int y = 0;
    int layer = 0;
    // One bad number among x, y and layer cancels the whole command.
    if (!integerToken(tokens[3], x) || !integerToken(tokens[4], y) || !integerToken(tokens[5], layer))
        return;
    HandleCG_InsRm(NTYPE_CG, tokens[1], tokens[2], static_cast<double>(x), static_cast<double>(y), layer,
                   tokens.size() == 7 ? tokens[6] : L"");
}

void ExecuteClear(CmdCall&) {
    // In the editor the command does nothing.
    if (!seam::playing())
        return;
    OutputDebugStringN(L"\n[ExecuteClear] RemoveEntities - START \n");
    RemoveEntities();
}

void ExecuteRemove(CmdCall&) {}

// ---------------------------------------------------------------------------------------------
// createDummyCG

void ExecuteCreateDummyCG(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (!seam::playing() || tokens.size() < 6)
        return;
    int W = 0;
    int H = 0;
    if (!integerToken(tokens[3], W) || !integerToken(tokens[4], H))
        return;
    // The name is checked before any drawing, so a refused name costs no rendering.
    if (!staysInImagesFolder(tokens[1])) {
        OutputDebugStringN(L"\n[ExecuteCreateDummyCG] ERROR. Output name leaves the images folder:%s \n\n",
                           tokens[1].c_str());
        return;
    }
    // The head's radius is a quarter of the width: W = 200 gives r = 50, a head 100 wide.
    const float r = static_cast<float>(W) / 200.f * 50.f;
    const sf::Color purple(150, 50, 250, 255);

    // Only positive sizes reach the size limit; zero or negative ones fail just below with their
    // own message.
    if (W > 0 && H > 0 &&
        !ImageSizeAllowed(static_cast<std::uint64_t>(W), static_cast<std::uint64_t>(H),
                          L"createDummyCG " + tokens[1]))
        return;
    sf::RenderTexture canvas;
    if (W <= 0 || H <= 0 || !canvas.create(static_cast<unsigned>(W), static_cast<unsigned>(H))) {
        OutputDebugStringN(L"\n[ExecuteCreateDummyCG] ERROR. Cannot create an image of %ix%i \n\n", W, H);
        // Called on this failure path too, so the window is made active again after the canvas
        // attempt, as on the success path.
        ActivateRenderWindow();
        return;
    }
    canvas.clear(sf::Color::Transparent);
    // Centres the head: W = 200 and r = 50 give x0 = (200 - 100) / 2 = 50.
    const float x0 = static_cast<float>(std::floor((W - 2.0 * r) * 0.5));

    sf::CircleShape head(r, 30);
    head.setFillColor(purple);
    head.setPosition(x0, 0.f);
    // A picture lower than its head gets no body rather than one drawn upwards over the head.
    sf::RectangleShape body(sf::Vector2f(2.f * r, std::max(0.f, static_cast<float>(H) - 2.f * r)));
    body.setFillColor(purple);
    body.setPosition(x0, 2.f * r);

    const auto* vars = Services::SysVars();
    const std::wstring fontPath = (vars ? vars->fonts.dir : L"Fonts/") + tokens[2];
    sf::Font font;
    // The font name comes from the script: it must not reach outside the novel's folder.
    const std::optional<std::string> fontDiskPath = NovelDiskPath(fontPath);
    // In SFML a text without a font draws nothing, so on failure only the figure is saved.
    const bool fontLoaded = fontDiskPath && font.loadFromFile(*fontDiskPath);
    if (!fontLoaded)
        OutputDebugStringN(L"\n[ExecuteCreateDummyCG] ERROR. Font failed to load. \n\n");

    // Centres a text horizontally by its local bounds, rounded down to whole pixels.
    const auto centre = [W](sf::Text& text, float y) {
        const float x = static_cast<float>(std::floor((W - text.getLocalBounds().width) * 0.5));
        text.setPosition(x, y);
    };
    sf::Text title;
    if (fontLoaded)
        title.setFont(font);
    title.setString(sf::String(tokens[5]));
    title.setCharacterSize(24);
    title.setFillColor(sf::Color(255, 255, 255, 255));
    title.setStyle(sf::Text::Bold);
    // The title sits 20 pixels below the head.
    centre(title, 2.f * r + 20.f);
    // The copy keeps the title's font, colour and style; only its size, text and position change.
    sf::Text subtitle(title);
    subtitle.setCharacterSize(40);
    subtitle.setString(sf::String(tokens.size() > 6 ? tokens[6] : L""));
    // The subtitle is placed 20 pixels from the top, over the head.
    centre(subtitle, 20.f);

    canvas.draw(head);
    canvas.draw(body);
    canvas.draw(title);
    canvas.draw(subtitle);
    // Tokens from 7 on are extra lines, drawn with the title's settings from 2r + 70 down, 35
    // pixels apart.
    float y = 2.f * r + 70.f;
    for (std::size_t i = 7; i < tokens.size(); ++i) {
        title.setString(sf::String(tokens[i]));
        centre(title, y);
        canvas.draw(title);
        y += 35.f;
    }
    // display() must come before copyToImage, or the texture may not hold the finished drawing.
    canvas.display();
    const sf::Image image = canvas.getTexture().copyToImage();
    ActivateRenderWindow();

    // Written beside its final name and renamed, so an existing image is never left half written.
    namespace fs = std::filesystem;
    const fs::path target = fs::path(toNarrow(imagesDir() + NormalisedPath(tokens[1]) + L".png"));
    std::error_code ec;
    // Folder creation errors are kept in ec, not thrown; a folder that could not be made shows up
    // as a failed save below.
    if (!target.parent_path().empty())
        fs::create_directories(target.parent_path(), ec);
    std::string reason;
    // The writer hands the lambda a temporary path; reason is filled by whichever step fails.
    const bool saved = WriteFileAtomically(
        target, [&](const fs::path& temporary) { return SaveImageChecked(image, temporary, reason); },
        reason);
    if (!saved) {
        OutputDebugStringN(L"\n[ExecuteCreateDummyCG] ERROR. Failed to save image (%s) \n\n",
                           toWide(reason).c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// Save slots

namespace {

// Kind picks cg or bg at compile time, so one function serves both table rows.
template <std::uint8_t Kind>
void rebuildImage(pugi::xml_node node, int layer, const std::wstring& cameraOption) {
    HandleCG_InsRm(Kind, slot::text(node, "name"), slot::text(node, "imageFileName"),
                   slot::toFloat(node, "xPos"), slot::toFloat(node, "yPos"), layer, cameraOption);
}

// Camera and wait-icon rows carry no rebuild function here.
constexpr SlotKind kSceneSlotKinds[] = {
    {NTYPE_CG, SlotPolicy::Rebuilt, rebuildImage<NTYPE_CG>},
    {NTYPE_BG, SlotPolicy::Rebuilt, rebuildImage<NTYPE_BG>},
    {NTYPE_CAMERA, SlotPolicy::Apart, nullptr},
    {NTYPE_WAITICON, SlotPolicy::Apart, nullptr},
};

} // namespace

// A view of the static table; nothing is copied.
std::span<const SlotKind> SceneSlotKinds() {
    return kSceneSlotKinds;
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;

// clang-format off
constexpr CmdRow kSceneCommands[] = {
    {.word = L"bg", .minTokens = 2, .maxTokens = 4, .handler = ExecuteBG, .args = {{A::Background}}},
    {.word = L"cg", .minTokens = 6, .maxTokens = 8, .handler = ExecuteCG,
     .args = {{A::Image, 2}, {A::Numbers, 3, 3}}},
    {.word = L"remove", .minTokens = 1, .maxTokens = -1, .handler = ExecuteRemove},
    {.word = L"clear", .minTokens = 1, .maxTokens = 0, .handler = ExecuteClear},
    {.word = L"layer", .minTokens = 3, .maxTokens = 0, .handler = ExecuteLayer, .args = {{A::Numbers, 2}}},
    {.word = L"createDummyCG", .minTokens = 6, .maxTokens = -1, .handler = ExecuteCreateDummyCG,
     .args = {{A::Font, 2}, {A::Numbers, 3, 2}, {A::CreatesImage, 1}}},
};
// clang-format on

} // namespace

CmdRows SceneCommands() {
    return kSceneCommands;
}

} // namespace crv

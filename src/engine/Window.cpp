#include "engine/Window.hpp"

#include "base/ChildWindow.hpp"
#include "base/ExposeWatch.hpp"
#include "base/FrameRecorder.hpp"
#include "base/Log.hpp"
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "engine/ScreenCopy.hpp"
#include "engine/Session.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/ResourcePool.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "script/Parser.hpp"
#include "text/Backlog.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <array>

namespace crv {

namespace {

TransitionState& transition() {
    return Session().transition;
}

// Asks the X server when the render window must be painted again.
ExposeWatch g_expose;

// Whether the back buffer holds the frame on screen, whole: only then can a frame be drawn and
// presented in the parts that changed. A swap leaves the back buffer undefined, a capture draws
// another frame into it.
bool g_backBufferKept = false;

/** Presents the recorded frame: only the parts that changed where the driver can copy parts of the
    back buffer to the window and the back buffer still holds the frame on screen; else all of it. */
void present(sf::RenderWindow& window, FrameRecorder& frame) {
    const sf::Vector2u size = window.getSize();
    const sf::IntRect whole(0, 0, static_cast<int>(size.x), static_cast<int>(size.y));
    // After a resize the driver learns the new size only at a swap: those frames are swapped.
    const auto handle = static_cast<unsigned long>(window.getSystemHandle());
    const bool copy = !frame.sizeChanged() && CanCopyToScreen(handle);
    FrameRecorder::Damage damage;
    if (copy && g_backBufferKept)
        damage = frame.damage();
    std::uint64_t pixels = 0;
    if (damage.full) {
        frame.replay(window);
        damage.rects.assign(1, whole);
    } else {
        for (const sf::IntRect& rect : damage.rects)
            frame.replay(window, rect);
    }
    if (copy && CopyToScreen(handle, damage.rects, size.y)) {
        g_backBufferKept = true;
        for (const sf::IntRect& rect : damage.rects)
            pixels += static_cast<std::uint64_t>(rect.width) * static_cast<std::uint64_t>(rect.height);
    } else {
        if (!damage.full)
            frame.replay(window);
        window.display();
        g_backBufferKept = false;
        pixels = static_cast<std::uint64_t>(size.x) * size.y;
    }
    frame.markPresented(pixels);
}

const sf::ContextSettings kContext(0, 0, 0, 2, 0);

void resetView(float width, float height, const sf::FloatRect& viewport) {
    sf::View view(sf::FloatRect(0.f, 0.f, width, height));
    view.setViewport(viewport);
    Services::pRenderWindow->setView(view);
}

bool messageBoxRunning() {
    if (!Services::pNParser)
        return false;
    for (const auto& parser : Services::pNParser->m_parserDeque)
        if (parser->getScriptType() == SCRIPT_MSGBOX)
            return true;
    return false;
}

// A fade-out ends by clearing the scene; a message box opened meanwhile (a timer's dialog, the
// window's close button) still asks, so what its script shows stays.
void clearSceneKeepingMessageBox() {
    if (!messageBoxRunning()) {
        RemoveEntities();
        return;
    }
    Entities& registry = *Services::Entities();
    std::vector<std::pair<int, std::shared_ptr<NEntity>>> kept;
    for (const auto& [layer, list] : registry.entityLayers)
        for (const auto& entity : list)
            if (entity->creatorScriptType == SCRIPT_MSGBOX)
                kept.emplace_back(layer, entity);
    EntityList keptButtons;
    for (const auto& button : registry.buttons)
        if (button->creatorScriptType == SCRIPT_MSGBOX)
            keptButtons.push_back(button);
    RemoveEntities();
    for (const auto& [layer, entity] : kept) {
        registry.entityLayers[layer].push_back(entity);
        if (!entity->getName().empty())
            registry.m_nameReferences[entity->getName()] = entity;
    }
    registry.buttons = std::move(keptButtons);
}

// The script that started the transition reads on: the current one, or the one below a message box
// opened on top of it meanwhile (the box waits for its answer).
void continueStoppedParser() {
    if (!Services::pNParser)
        return;
    const auto& parsers = Services::pNParser->m_parserDeque;
    for (auto it = parsers.rbegin(); it != parsers.rend(); ++it) {
        if ((*it)->getScriptType() != SCRIPT_MSGBOX) {
            (*it)->setParserState(PARSE_CONT);
            return;
        }
    }
}

void drawTransitionOverlay() {
    auto* vars = Services::SysVars();
    if (vars->transition.first.empty())
        return;
    if (vars->transitionStart) {
        transition().start = SteadyClock::now();
        vars->transitionStart = false;
        std::shared_ptr<Texture> texture;
        transition().mask.clear();
        transition().maskSize = {};
        if (TexturePool().get(texture, vars->images.dir + vars->transition.first)) {
            // The red channel is all the transition reads; the picture itself is not held on to.
            const sf::Image image = texture->texture.copyToImage();
            const sf::Vector2u size = image.getSize();
            const sf::Uint8* pixels = image.getPixelsPtr();
            transition().mask.resize(static_cast<std::size_t>(size.x) * size.y);
            for (std::size_t i = 0; i < transition().mask.size(); ++i)
                transition().mask[i] = pixels[i * 4];
            transition().maskSize = size;
        } else {
            // Without its rule image the transition ends at once: the script must not stop for good.
            OutputDebugStringN(L"ERROR. (drawTransitionOverlay) rule image does not exist:%s \n",
                               vars->transition.first.c_str());
        }
    }
    const bool fadeIn = vars->transitionFadeIn;
    const sf::Color overlay = fadeIn ? sf::Color(255, 255, 255, 255) : vars->clearColour.get();
    const long long elapsed = millisecondsSince(transition().start);
    const long long duration = vars->transition.second;
    const int threshold = TransitionThreshold(elapsed, duration);
    if (elapsed <= duration && threshold >= 0 && !transition().mask.empty()) {
        const sf::Vector2u size = transition().maskSize;
        if (threshold != transition().overlayThreshold || fadeIn != transition().overlayFadeIn ||
            overlay != transition().overlayColour) {
            std::vector<std::uint8_t>& pixels = transition().overlayPixels;
            pixels.resize(transition().mask.size() * 4);
            for (std::size_t i = 0; i < transition().mask.size(); ++i) {
                pixels[i * 4] = overlay.r;
                pixels[i * 4 + 1] = overlay.g;
                pixels[i * 4 + 2] = overlay.b;
                pixels[i * 4 + 3] = TransitionAlpha(transition().mask[i], threshold, fadeIn);
            }
            if (transition().overlay.getSize() != size)
                transition().overlay.create(size.x, size.y);
            transition().overlay.update(pixels.data());
            transition().overlayThreshold = threshold;
            transition().overlayFadeIn = fadeIn;
            transition().overlayColour = overlay;
        }
        sf::Sprite sprite(transition().overlay);
        const sf::Vector2f view = Services::pRenderWindow->getView().getSize();
        sprite.setScale(view.x / static_cast<float>(size.x), view.y / static_cast<float>(size.y));
        Frame().draw(sprite);
        return;
    }
    // Over (or too short to step): finish, and let the synchronous command's script read on.
    vars->transition.first.clear();
    transition().mask = {};
    transition().maskSize = {};
    transition().overlayPixels = {};
    transition().overlay = sf::Texture();
    transition().overlayThreshold = -1;
    if (!fadeIn) {
        clearSceneKeepingMessageBox();
        Frame().clear(vars->clearColour.get());
    }
    continueStoppedParser();
}

} // namespace

sf::FloatRect FullWindowViewport(float dw, float dh, float width, float height) {
    const float fx = dw / width;
    const float fy = dh / height;
    if (fx > fy) {
        const float r = fx / fy;
        return {(r - 1.f) * 0.5f, 0.f, 2.f - r, 1.f};
    }
    const float r = fy / fx;
    return {0.f, (r - 1.f) * 0.5f, 1.f, 2.f - r};
}

int TransitionThreshold(long long elapsed, long long duration) {
    const long long step = duration / 255;
    if (step <= 0)
        return -1;
    // Only elapsed == duration differs from elapsed mod duration here: that last frame shows the
    // finished sweep, not its first frame again.
    const long long into = elapsed < duration ? elapsed : duration;
    return static_cast<int>(into / step);
}

std::uint8_t TransitionAlpha(int m, int threshold, bool fadeIn) {
    if (m >= threshold) {
        const int alpha = (m - threshold) % 256;
        return static_cast<std::uint8_t>(fadeIn ? alpha : 255 - alpha);
    }
    return fadeIn ? 0 : 255;
}

void SetWindowMode(int mode, unsigned width, unsigned height) {
    auto* vars = Services::SysVars();
    const std::wstring title = vars ? vars->windowTitle : std::wstring();
    auto& window = Services::pRenderWindow;
    if (window) {
        const sf::Vector2f view = window->getView().getSize();
        if (width == 0)
            width = static_cast<unsigned>(view.x);
        if (height == 0)
            height = static_cast<unsigned>(view.y);
        ActivateRenderWindow();
    }
    if (width == 0 || height == 0) {
        OutputDebugStringN(L"ERROR. (Services::SetWindowMode) invalid size width:%i height:%i \n",
                           static_cast<int>(width), static_cast<int>(height));
        return;
    }
    const sf::String sfTitle(title);
    // An existing window is re-created in place: textures live in the shared context and survive.
    if (!window)
        window = std::make_unique<sf::RenderWindow>();
    // Asked once the window holds SFML's display connection: before, SFML would connect to the X
    // server for this question alone and again for the window.
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    switch (mode) {
    case WINDOW_FULLSCREEN:
        OutputDebugStringN(L"[Services::SetWindowMode] configuring window as: Fullscreen mode \n");
        window->create(sf::VideoMode(width, height, 32), sfTitle, sf::Style::Fullscreen, kContext);
        resetView(w, h, {0.f, 0.f, 1.f, 1.f});
        break;
    case WINDOW_FRAMED:
        OutputDebugStringN(L"[Services::SetWindowMode] configuring window as: Window mode \n");
        window->create(sf::VideoMode(width, height, 32), sfTitle, sf::Style::Titlebar | sf::Style::Close,
                       kContext);
        window->setPosition(sf::Vector2i((static_cast<int>(desktop.width) - static_cast<int>(width)) / 2,
                                         (static_cast<int>(desktop.height) - static_cast<int>(height)) / 2));
        resetView(w, h, {0.f, 0.f, 1.f, 1.f});
        break;
    case WINDOW_FULLWINDOW:
        OutputDebugStringN(L"[Services::SetWindowMode] configuring window as: FullWindow mode \n");
        window->create(desktop, sfTitle, sf::Style::None, kContext);
        window->setPosition(sf::Vector2i(0, 0));
        resetView(
            w, h,
            FullWindowViewport(static_cast<float>(desktop.width), static_cast<float>(desktop.height), w, h));
        break;
    default:
        OutputDebugStringN(L"ERROR. (Services::SetWindowMode) unknown window mode:%i \n", mode);
        if (!window->isOpen())
            window.reset();
        return;
    }
    glFlush();
    ActivateRenderWindow();
    Frame().invalidate();
    ForgetPointer();
    if (vars) {
        vars->windowMode = static_cast<std::uint8_t>(mode);
        window->setTitle(sf::String(vars->windowTitle));
    }
}

void SetEngineResolution(int width, int height) {
    auto* vars = Services::SysVars();
    if (vars && vars->isApplication) {
        DebugOutput(L"\nERROR: (Services::SetEngineResolution) BEING CALLED BY APPLICATION (should only be "
                    L"called by editor) \n");
        return;
    }
    if (width <= 0 || height <= 0 || width > kMaxWindowSize || height > kMaxWindowSize ||
        !Services::pRenderWindow) {
        OutputDebugStringN(L"ERROR. (Services::SetEngineResolution) refused. width:%i height:%i \n", width,
                           height);
        return;
    }
    OutputDebugStringN(L"[Services::SetEngineResolution] changing resolution to width:%i height:%i \n", width,
                       height);
    ActivateRenderWindow();
    ResizeChildWindow(width, height);
    resetView(static_cast<float>(width), static_cast<float>(height), {0.f, 0.f, 1.f, 1.f});
    ActivateRenderWindow();
    Frame().invalidateSize();
}

void NoteWindowChanges(bool askServer) {
    if (!Services::pRenderWindow)
        return;
    // A window re-created or exposed lost its pixels: paint it again even if nothing changed.
    const unsigned long handle = static_cast<unsigned long>(Services::pRenderWindow->getSystemHandle());
    if (g_expose.window() != handle) {
        g_expose.watch(handle);
        Frame().invalidate();
        ForgetPointer();
    }
    if (askServer)
        g_expose.poll();
    if (g_expose.takeExposed())
        Frame().invalidate();
    // A window that moved under a still pointer gets no motion event: the pointer is asked again.
    if (g_expose.takeMoved())
        ForgetPointer();
}

void DrawPass(FrameUse use) {
    auto* vars = Services::SysVars();
    sf::RenderWindow& window = *Services::pRenderWindow;
    // Entities only record their draws and activate nothing: the export that runs the pass has
    // activated the window's context, and SFML activates it again for any draw that needs it.
    FrameRecorder& frame = Frame();
    frame.begin(window);
    frame.clear(vars->clearColour.get());

    Entities& registry = *Services::Entities();
    const int line = Services::pNParser ? Services::MainParser()->getReadLineNo() : 0;
    // The backlog's box is visible exactly while the backlog is open (an editor rewind included).
    if (registry.pBacklog)
        registry.pBacklog->setDisplay(vars->backlogDisplayed.get());
    for (auto& [layer, list] : registry.entityLayers) {
        for (auto& entity : list) {
            if (entity->isHidden())
                continue;
            if (vars->renderMode == 2 &&
                (!entity->showInSaveScreenshot || entity->creatorScriptType == SCRIPT_MSGBOX)) {
                OutputDebugStringN(L"NOT SAVING IN SS: %s\n", entity->getName().c_str());
                continue;
            }
            entity->Draw(line);
        }
    }
    if (vars->editorInteractable) {
        if (sSprite* sprite = vars->editorInteractable->getCurrentSprite())
            drawEntitySprite(*sprite, true);
    }
    // A save screenshot or a capture stays in the back buffer; the screen keeps its frame.
    if (vars->renderMode == 2 || use == FrameUse::Capture) {
        if (use == FrameUse::Capture && !vars->transition.first.empty() &&
            transition().overlayThreshold >= 0) {
            sf::Sprite sprite(transition().overlay);
            const sf::Vector2f view = window.getView().getSize();
            const sf::Vector2u size = transition().overlay.getSize();
            sprite.setScale(view.x / static_cast<float>(size.x), view.y / static_cast<float>(size.y));
            frame.draw(sprite);
        }
        frame.replay(window);
        g_backBufferKept = false;
        return;
    }
    drawTransitionOverlay();
    // The step asked the X server when it began; a window re-created since is still noticed.
    NoteWindowChanges(false);
    if (!frame.needsPresent())
        return;
    present(window, frame);
}

int WaitForWindowEvents(int milliseconds, std::span<const int> hostFiles) {
    if (g_expose.queued())
        return 1;
    std::array<int, 9> others{g_expose.connection()};
    if (hostFiles.size() > others.size() - 1)
        return -1;
    std::copy(hostFiles.begin(), hostFiles.end(), others.begin() + 1);
    const int woken =
        WaitForConnections(std::span<const int>(others.data(), hostFiles.size() + 1), milliseconds);
    return woken >= 3 ? 2 : woken == 2 ? 1 : woken;
}

void ForgetWindowFrames() {
    g_expose.watch(0);
    Frame().reset();
    g_backBufferKept = false;
    ForgetScreenCopy();
}

} // namespace crv

// The exported C interface. Every call catches everything at its edge: nothing throws into a host.

#include "engine.h"

#include "base/AtomicFile.hpp"
#include "base/ChildWindow.hpp"
#include "base/FrameRecorder.hpp"
#include "base/CrashHandler.hpp"
#include "base/Log.hpp"
#include "base/NovelSeam.hpp"
#include "base/Utf.hpp"
#include "engine/DriverPreload.hpp"
#include "engine/Engine.hpp"
#include "engine/Input.hpp"
#include "engine/Window.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/Config.hpp"
#include "resources/ImageFile.hpp"
#include "resources/ImagePrefetch.hpp"
#include "resources/ResourcePool.hpp"
#include "scene/Entity.hpp"
#include "script/Parser.hpp"
#include "scene/Entities.hpp"
#include "text/Textbox.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>

using namespace crv;

// CreateRenderWindow checks sizes against the exported limit and SetEngineResolution checks them
// against the engine's own, so the build stops unless the two agree.
static_assert(CRV_MAX_WINDOW_SIZE == crv::kMaxWindowSize, "one window size limit");

namespace {

// getDLLVersion hands out this pointer and fillDLLVersion copies it. CreateRenderWindow also
// appends it to the window title and writes it to the log.
const wchar_t* const kVersion = CORVEL_VERSION_W;

// Module state of the interface.
CrvWindow g_renderChild = 0;
// Set again by each CreateRenderWindow from its mode string. When true, the engine makes a
// top-level window and the novel starts at once; otherwise it adopts a child of the host's window
// for the editor. InitNovelSettings, setNovelScriptText and setGameMode read it later.
bool g_application = false;
// The host's title with the version appended. InitNovelSettings copies it into the novel's
// variables.
std::wstring g_windowTitle;
// getDLLInformation refreshes this and copies it whole to the host. Fields a call does not refresh
// keep their last values, and it holds zeros until the first refresh.
CrvEngineInfo g_info{};

// An XErrorTrap lives for the whole call. Any exception is logged under where and then swallowed,
// so a body that returns a value gives its value-initialised default instead: 0 for a window or an
// int, false for a bool. The int exports below therefore return 0, not -1, when they throw.
template <typename F> auto guarded(const wchar_t* where, F&& body) -> decltype(body()) {
    XErrorTrap trap;
    try {
        return body();
    } catch (const std::exception& e) {
        crv::OutputDebugStringN(L"\nERROR. (%s) %s \n", where, toWide(e.what()).c_str());
    } catch (...) {
        crv::OutputDebugStringN(L"\nERROR. (%s) unknown exception \n", where);
    }
    // Only a body with a result has a default to return; a void body falls off the end.
    if constexpr (!std::is_void_v<decltype(body())>)
        return decltype(body()){};
}

// Only the exact string "application" selects the top-level mode; any other string means the
// editor.
bool isApplicationMode(const wchar_t* mode) {
    return hostString(mode) == L"application";
}

// Reaches the host's standard error in narrow form as well as the log, so a host run from a
// terminal sees the failure.
void notice(const std::wstring& text) {
    std::fprintf(stderr, "%s\n", toNarrow(text).c_str());
    LogText(text + L"\n");
}

// Copies text and a NUL into a host buffer of size characters, cut to fit; returns the full length.
int copyToHost(const std::wstring& text, wchar_t* buffer, int size) {
    if (buffer && size > 0) {
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::wmemcpy(buffer, text.data(), count);
        buffer[count] = L'\0';
    }
    return static_cast<int>(text.size());
}

} // namespace

extern "C" {

CRV_API const wchar_t* getDLLVersion(void) {
    return kVersion;
}

// The buffer has no size, so it must hold the whole version and its NUL. The return is the length
// without the NUL, or 0 for a null buffer.
CRV_API int fillDLLVersion(wchar_t* buffer) {
    if (!buffer)
        return 0;
    const std::size_t length = std::wcslen(kVersion);
    std::wmemcpy(buffer, kVersion, length + 1);
    return static_cast<int>(length);
}

// CreateRenderWindow calls this first, so a host that never calls it still gets the handler.
CRV_API void SetupBugTrapExceptionHandler(void) {
    guarded(L"SetupBugTrapExceptionHandler", [] {
        if (InstallCrashHandler())
            crv::OutputDebugStringN(L"SetupBugTrapExceptionHandler COMPLETE. \n\n");
    });
}

// In editor mode this returns the adopted child window. In application mode g_renderChild stays 0,
// so success returns 0 just as a failure does.
CRV_API CrvWindow CreateRenderWindow(CrvInstance instance, CrvWindow parent, int width, int height,
                                     const wchar_t* title, const wchar_t* scriptFile,
                                     const wchar_t* scriptText, const wchar_t* mode,
                                     unsigned char windowMode) {
    return guarded(L"DLL::CreateRenderWindow", [&]() -> CrvWindow {
        SetupBugTrapExceptionHandler();
        // Only one render window at a time: DestroyRenderWindow (CloseEngine) has to run before a
        // second window can be made.
        if (Services::pRenderWindow) {
            crv::OutputDebugStringN(L"ERROR. (DLL::CreateRenderWindow) a render window exists already: call "
                                    L"DestroyRenderWindow first \n");
            return 0;
        }
        g_application = isApplicationMode(mode);
        g_renderChild = 0;
        // The upper limit is checked before anything loads. A size of 0 or less is refused below
        // only in application mode; the editor passes its size straight to CreateChildWindow.
        if (width > CRV_MAX_WINDOW_SIZE || height > CRV_MAX_WINDOW_SIZE) {
            notice(L"\nERROR creating render window!");
            crv::OutputDebugStringN(L"ERROR. (DLL::CreateRenderWindow) size beyond what an X window can have "
                                    L"(%i). width:%i height:%i \n",
                                    CRV_MAX_WINDOW_SIZE, width, height);
            return 0;
        }
        // The GL driver loads while X is asked, the window and its graphics context are made and the
        // first screen's pictures decode (below). Without a display it is loaded for nothing, which
        // only a host that goes on without a window pays.
        DriverPreload driver;
        // Without a display the graphics library would end the host's process: ask X first.
        if (!XDisplayAvailable()) {
            notice(L"\nERROR creating render window!");
            crv::OutputDebugStringN(L"ERROR. (DLL::CreateRenderWindow) no X display (DISPLAY:'%s') \n",
                                    toWide(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "").c_str());
            return 0;
        }
        // The first screen's pictures decode while the window and its graphics context are made;
        // the novel's first read pass (InitNovelSettings, below) takes them.
        std::optional<ImagePrefetch> prefetch;
        // The novel state does not exist yet (InitNovelSettings makes it), so the image folder
        // comes from a default SysVars. The prefetch lives until this lambda returns, which is
        // after InitNovelSettings has taken its images.
        if (g_application)
            prefetch.emplace(FirstScreenImages(hostString(scriptText), crv::SysVars{}.images.dir));
        if (g_application) {
            // Window modes run from 0 to 2 (WINDOW_FULLWINDOW), so any larger value is refused
            // before SetWindowMode would log it as unknown.
            if (width <= 0 || height <= 0 || windowMode > 2) {
                notice(L"\nERROR creating render window!");
                crv::OutputDebugStringN(L"ERROR. (DLL::CreateRenderWindow) invalid size or window mode. "
                                        L"width:%i height:%i windowMode:%i \n",
                                        width, height, static_cast<int>(windowMode));
                return 0;
            }
            // If SetWindowMode fails to make an open window, the check at 716 catches it.
            SetWindowMode(windowMode, static_cast<unsigned>(width), static_cast<unsigned>(height));
        } else {
            // The editor's view is a child of the host's parent window. SFML then adopts it by
            // handle with the same context settings that SetWindowMode uses.
            const unsigned long child = CreateChildWindow(parent, width, height);
            if (child == 0) {
                notice(L"\nERROR creating render window!");
                return 0;
            }
            g_renderChild = child;
            // Read before SFML adopts the child, because adopting shows the window and moves the
            // keyboard focus.
            const sKeyboardFocus focus = CurrentKeyboardFocus();
            Services::pRenderWindow = std::make_unique<sf::RenderWindow>(static_cast<sf::WindowHandle>(child),
                                                                         sf::ContextSettings(0, 0, 0, 2, 0));
            // SFML shows a window it adopts; the editor's view stays hidden until the host maps it.
            Services::pRenderWindow->setVisible(false);
            // Shown and hidden again, the view left the keyboard to whatever the pointer is over:
            // the host's window keeps it (a host that plays gives it to the view itself).
            RestoreKeyboardFocus(focus);
        }
        // Either branch can end without an open window. Everything made so far is then dropped, so
        // the next call finds no render window and is not refused.
        if (!Services::pRenderWindow || !Services::pRenderWindow->isOpen()) {
            notice(L"\nERROR creating render window!");
            Services::pRenderWindow.reset();
            DestroyChildWindow();
            g_renderChild = 0;
            return 0;
        }
        // Kept so that InitNovelSettings can store the same title in the novel's variables.
        g_windowTitle = std::wstring(hostString(title)) + L" -Corvel " + kVersion;
        Services::pRenderWindow->setTitle(sf::String(g_windowTitle));
        LogText(std::wstring(L"\nDLL VERSION: ") + kVersion + L"\n");
        // In application mode the novel is set up and starts reading here. In editor mode the
        // window's context is released instead, and the host calls InitNovelSettings itself later.
        if (g_application)
            InitNovelSettings(instance, parent, title, scriptFile, scriptText, mode, windowMode);
        else
            Services::pRenderWindow->setActive(false);
        crv::OutputDebugStringN(L"[DLL::CreateRenderWindow] COMPLETE\n\n");
        return g_renderChild;
    });
}

// Needs a render window and runs once per session. The title parameter goes unused; the window's
// title comes from g_windowTitle instead.
CRV_API void InitNovelSettings(CrvInstance instance, CrvWindow parent, const wchar_t* /*title*/,
                               const wchar_t* scriptFile, const wchar_t* scriptText, const wchar_t* mode,
                               unsigned char windowMode) {
    guarded(L"DLL::InitNovelSettings", [&] {
        if (!Services::pRenderWindow) {
            crv::OutputDebugStringN(
                L"ERROR. (DLL::InitNovelSettings) no render window: call CreateRenderWindow first \n");
            return;
        }
        // A parser or any novel state already present means this session was initialised, so a
        // second call changes nothing.
        if (Services::pNParser || !Services::m_NovelStates.empty()) {
            crv::OutputDebugStringN(L"ERROR. (DLL::InitNovelSettings) the novel is initialised already \n");
            return;
        }
        Services::pNParser = std::make_unique<NParser>(std::wstring(hostString(scriptFile)),
                                                       std::wstring(hostString(scriptText)));
        // The parser has to exist before the novel state, and SysVars only returns the variables
        // once InitNovelState has made them.
        Services::InitNovelState(g_application);
        auto& vars = *Services::SysVars();
        vars.parentWindow = parent;
        vars.instance = instance;
        vars.renderWindowHandle = g_renderChild;
        vars.windowMode = windowMode;
        vars.windowTitle = g_windowTitle;
        vars.loggingEnabled = true;
        vars.gameOver = false;
        vars.isApplication = g_application;
        vars.gameMode = g_application;

        // The settings and the maximum texture size below are read from the window's GL context,
        // so it is made current first.
        ActivateRenderWindow();
        const sf::ContextSettings settings = Services::pRenderWindow->getSettings();
        crv::OutputDebugStringN(L"\nOpenGL VERSION: %i.%i\n", static_cast<int>(settings.majorVersion),
                                static_cast<int>(settings.minorVersion));
        crv::OutputDebugStringN(L"OpenGL depth_bits:%i, stencil_bits:%i, antialiasing_level:%i \n\n",
                                static_cast<int>(settings.depthBits), static_cast<int>(settings.stencilBits),
                                static_cast<int>(settings.antialiasingLevel));
        crv::OutputDebugStringN(L"Max Texture size:%i \n", static_cast<int>(sf::Texture::getMaximumSize()));
        if (ReadEditorConfig())
            LoadWaitInputIcon();
        // Decided from the mode string again rather than from g_application. Only application mode
        // starts reading here; the editor moves the script through setNovelScriptText.
        if (isApplicationMode(mode))
            Services::CurParser()->ReadScript(-1);
        crv::OutputDebugStringN(L"[DLL::InitNovelSettings] COMPLETE\n");
    });
}

// Without a render window the call does nothing; otherwise the window's context is made current
// and the engine runs one step.
CRV_API void UpdateRenderWindow(void) {
    guarded(L"DLL::UpdateRenderWindow", [] {
        if (!Services::pRenderWindow)
            return;
        ActivateRenderWindow();
        UpdateEngine(true, true);
    });
}

// CloseEngine resets the session. g_application and g_windowTitle stay until the next
// CreateRenderWindow sets them.
CRV_API void DestroyRenderWindow(void) {
    guarded(L"DLL::DestroyRenderWindow", [] {
        CloseEngine();
        g_renderChild = 0;
    });
}

// This export takes plain text with no format. The file's own calls name crv::OutputDebugStringN
// explicitly to reach the engine's formatting logger instead.
CRV_API void OutputDebugStringN(const wchar_t* text) {
    if (text)
        LogText(text);
}

CRV_API void setNovelScriptText(const wchar_t* text, const wchar_t* filename, int lineno, bool resetScript) {
    guarded(L"DLL::setNovelScriptText", [&] {
        if (!Services::pNParser || !Services::SysVars()) {
            crv::OutputDebugStringN(L"ERROR. (DLL::setNovelScriptText) called before InitNovelSettings \n");
            return;
        }
        const std::wstring name(hostString(filename));
        auto current = Services::CurParser();
        if (current->getScriptName() == name && current->getReadLineNo() == lineno && !resetScript) {
            crv::OutputDebugStringN(L"[setNovelScriptText:invalid] filename: %s (same), lineno: %d (same), "
                                    L"resetScript: %s [return] \n",
                                    name.c_str(), lineno, L"false");
            return;
        }
        // -1 is the only value below 1 that passes.
        if (lineno != -1 && lineno < 1) {
            crv::OutputDebugStringN(L"[setNovelScriptText:invalid] Invalid lineno argument: %d [return]\n",
                                    lineno);
            return;
        }
        // Parsers pushed on top, such as a message box, are dropped first, so the move applies to
        // the main script.
        Services::NParser()->resetToMainParser();
        auto parser = Services::CurParser();
        if (!resetScript) {
            crv::OutputDebugStringN(L"[DLL::setNovelScriptText:same-script] filename:%s, lineno:%d \n",
                                    name.c_str(), lineno);
            if (lineno != -1 && lineno < parser->getReadLineNo()) {
                crv::OutputDebugStringN(L"[DLL::setNovelScriptText:same-script] destination line:%d < parser "
                                        L"curline:%d. amend entity list\n",
                                        lineno, parser->getReadLineNo());
                // What the lines moved over did is forgotten: the scene is the one they found.
                parser->rewindTo(lineno);
            } else if (parser->stoppedShort() && parser->getReadLineNo() >= 1) {
                // The last pass stopped at this line of its own: a read to the new line stops there
                // again, as a read from the first line would.
                parser->rewindTo(parser->getReadLineNo());
            }
        } else {
            crv::OutputDebugStringN(
                L"[DLL::setNovelScriptText:reset-script] filename:%s, lineno:%d, CurParser.readlineno:%d \n",
                name.c_str(), lineno, parser->getReadLineNo());
            // Another file replaces the text and starts over. The same file gets its new text from
            // lineno on, with the reading state kept.
            if (parser->getScriptName() != name) {
                crv::OutputDebugStringN(L"[DLL::setNovelScriptText:reset-script] COMPLETE RESET \n");
                parser->setScriptText(name, std::wstring(hostString(text)), true);
            } else {
                if (parser->getReadLineNo() == lineno)
                    crv::OutputDebugStringN(
                        L"[DLL::setNovelScriptText:reset-script] AMEND CURLINE ONWARDS \n");
                parser->rewindForText(hostString(text), lineno);
            }
        }
        parser->ReadScript(lineno);
        // The editor waits for this line's picture: present the next frame even if it looks the same,
        // and in the next update rather than at the next paced frame.
        Frame().requestPresent();
        // The editor sees its line in this update; application mode waits for the paced frame.
        if (!g_application)
            PresentAtOnce();
    });
}

// In the editor, play true stores the main script's position and copies the novel state, and play
// false restores the copy and returns to the stored position. seam::playing() makes a repeated
// value do nothing. In application mode only the flag changes.
CRV_API void setGameMode(bool play) {
    guarded(L"DLL::setGameMode", [&] {
        auto* vars = Services::SysVars();
        if (!vars || !Services::pNParser) {
            crv::OutputDebugStringN(L"ERROR. (DLL::setGameMode) called before InitNovelSettings \n");
            return;
        }
        if (!g_application) {
            if (play && !seam::playing()) {
                auto main = Services::MainParser();
                vars->gameStartLine = main->getReadLineNo();
                vars->gameStartParserState = static_cast<std::uint8_t>(main->getParserState());
                vars->gameStartScript = main->getScriptName();
                Services::PushNovelStateCopy();
                if (ReadEditorConfig())
                    LoadWaitInputIcon();
            } else if (!play && seam::playing()) {
                Services::RevertNovelState();
                // The revert changes the current novel state, so the variables are looked up again
                // before the stored start is read.
                vars = Services::SysVars();
                Services::NParser()->resetToMainParser();
                auto main = Services::MainParser();
                if (main->getScriptName() != vars->gameStartScript)
                    main->GoToScript(vars->gameStartScript, L"");
                main->GotoLine(vars->gameStartLine + 1);
                main->setParserState(static_cast<std::int8_t>(vars->gameStartParserState));
                vars->gameStartLine = -1;
            }
        }
        Services::SysVars()->gameMode = play;
    });
}

// The sprite replaces the editor's image only if its texture loads and it has a current sprite;
// otherwise the previous image stays. DrawPass draws it after every entity.
CRV_API void AddCG(const wchar_t* filename) {
    guarded(L"DLL::AddCG", [&] {
        const std::wstring name(hostString(filename));
        crv::OutputDebugStringN(L"\nAddCG. filename:%s \n", name.c_str());
        auto* vars = Services::SysVars();
        if (!vars || !Services::pRenderWindow)
            return;
        auto sprite = std::make_shared<NSprite>(NTYPE_CG, L"EDITOR_INTERACTABLE", 0);
        if (!sprite->loadTexture(name))
            return;
        if (sSprite* state = sprite->getCurrentSprite()) {
            state->setPosition(0.f, 0.f);
            vars->editorInteractable = sprite;
        }
    });
}

// info is copied on every path that gets past the guard. chosen is left untouched unless
// wantChosen is set. chosenName receives at most CRV_CHOSEN_NAME_MAX characters and a NUL.
CRV_API void getDLLInformation(CrvEngineInfo* info, int* parserState, wchar_t* chosenName,
                               CrvChosenEntity* chosen, bool wantChosen) {
    guarded(L"DLL::getDLLInformation", [&] {
        auto copyOut = [&] {
            if (info)
                *info = g_info;
        };
        auto* vars = Services::SysVars();
        if (!Services::pRenderWindow || !vars) {
            copyOut();
            return;
        }
        const sf::Vector2f mouse = MousePosition();
        g_info.mouseX = static_cast<int32_t>(mouse.x);
        g_info.mouseY = static_cast<int32_t>(mouse.y);
        g_info.updatesPerSecond = vars->updatesPerSecond;
        g_info.framesPerSecond = vars->framesPerSecond;
        if (Services::pNParser) {
            const int state = Services::MainParser()->getParserState();
            g_info.reserved = state;
            if (parserState)
                *parserState = state;
        }
        if (!wantChosen || !chosen) {
            copyOut();
            return;
        }
        auto& [isChosen, name, type] = vars->chosenEntity;
        if (!isChosen) {
            chosen->chosen = 0;
            copyOut();
            return;
        }
        // The host's buffer has no size here: never more than the documented maximum.
        if (chosenName)
            copyToHost(name, chosenName, CRV_CHOSEN_NAME_MAX + 1);
        chosen->chosen = 1;
        chosen->nType = type;
        // Only a CG reports a size, read from its texture in the pool. If the texture is missing,
        // it is reported as not chosen.
        if (type != NTYPE_CG) {
            copyOut();
            return;
        }
        std::shared_ptr<Texture> texture;
        if (!TexturePool().get(texture, vars->images.dir + name)) {
            chosen->chosen = 0;
            copyOut();
            return;
        }
        chosen->width = static_cast<int32_t>(texture->texture.getSize().x);
        chosen->height = static_cast<int32_t>(texture->texture.getSize().y);
        // A CG's choice is cleared once reported, so the next call sees nothing chosen; other
        // types stay chosen.
        isChosen = false;
        copyOut();
    });
}

CRV_API void setEngineResolution(int width, int height) {
    guarded(L"DLL::setEngineResolution", [&] { SetEngineResolution(width, height); });
}

// This setter and the three after it do nothing until InitNovelSettings has made the novel's
// variables.
CRV_API void setRenderWindowProportion(float proportion) {
    if (auto* vars = Services::SysVars())
        vars->renderWindowProportion = proportion;
}

CRV_API void setTweenAnimationDisplay(bool on) {
    if (auto* vars = Services::SysVars())
        vars->tweenAnimationDisplay = on;
}

CRV_API void setPlayMusicDuringEdit(bool on) {
    if (auto* vars = Services::SysVars())
        vars->playMusicDuringEdit = on;
}

CRV_API void setBoundingBoxDisplay(bool on) {
    if (auto* vars = Services::SysVars())
        vars->boundingBoxDisplay = on;
}

CRV_API bool getGameOver(void) {
    const auto* vars = Services::SysVars();
    return vars && vars->gameOver;
}

// These calls keep their signatures but do nothing and return fixed values.
CRV_API void setGameOver(bool) {}
CRV_API void setEngineFullscreen(bool) {}
CRV_API bool getEngineFullscreen(void) {
    return false;
}
CRV_API int getEngineWidth(void) {
    return 0;
}
CRV_API int getEngineHeight(void) {
    return 0;
}
CRV_API int getEngineColour(void) {
    return 0;
}

// Returns true only when the image file has been written.
CRV_API bool crvSaveFrame(const wchar_t* path) {
    return guarded(L"crvSaveFrame", [&]() -> bool {
        const std::wstring target(hostString(path));
        if (!Services::pRenderWindow || target.empty()) {
            crv::OutputDebugStringN(L"ERROR. (crvSaveFrame) no render window or empty path. path:%s \n",
                                    target.c_str());
            return false;
        }
        // With no novel state, nothing is drawn and the back buffer is captured as it stands.
        ActivateRenderWindow();
        // The scene as it stands, drawn into the back buffer: whatever the buffers held after the
        // last present, and whether or not that frame was skipped as unchanged.
        if (Services::SysVars())
            DrawPass(FrameUse::Capture);
        sf::Texture texture;
        const sf::Vector2u size = Services::pRenderWindow->getSize();
        if (!texture.create(size.x, size.y)) {
            crv::OutputDebugStringN(L"ERROR. (crvSaveFrame) cannot capture the window. path:%s \n",
                                    target.c_str());
            return false;
        }
        // Copies the window's current contents, which the capture pass has just drawn into the
        // back buffer, into the texture.
        texture.update(*Services::pRenderWindow);
        const sf::Image image = texture.copyToImage();
        // Written beside the target and renamed, so an existing file is never left half-written.
        std::string reason;
        const auto fill = [&](const std::filesystem::path& temporary) {
            return SaveImageChecked(image, temporary, reason);
        };
        // A failure at either the temporary write or the rename comes back with its reason in
        // reason.
        if (!WriteFileAtomically(std::filesystem::path(toNarrow(target)), fill, reason)) {
            crv::OutputDebugStringN(L"ERROR. (crvSaveFrame) cannot write:%s (%s) \n", target.c_str(),
                                    toWide(reason).c_str());
            return false;
        }
        return true;
    });
}

// Returns -1 for a variable that does not exist, else the full length of its value as copyToHost
// gives it.
CRV_API int crvGetVariable(const wchar_t* name, wchar_t* buffer, int size) {
    return guarded(L"crvGetVariable", [&]() -> int {
        const auto* vars = Services::SysVars();
        if (!vars)
            return -1;
        const auto found = vars->variables.find(std::wstring(hostString(name)));
        return found == vars->variables.end() ? -1 : copyToHost(found->second, buffer, size);
    });
}

// Reports the current parser, which can be a message box's script rather than the main one.
// Returns -1 when no parser is running.
CRV_API int crvGetScriptPosition(wchar_t* buffer, int size, int* line) {
    return guarded(L"crvGetScriptPosition", [&]() -> int {
        if (!Services::pNParser || Services::pNParser->m_parserDeque.empty())
            return -1;
        const auto parser = Services::CurParser();
        if (line)
            *line = parser->getReadLineNo();
        return copyToHost(parser->getScriptName(), buffer, size);
    });
}

// An empty name reads as nothing chosen and returns -1.
CRV_API int crvGetChosenName(wchar_t* buffer, int size) {
    return guarded(L"crvGetChosenName", [&]() -> int {
        const auto* vars = Services::SysVars();
        if (!vars)
            return -1;
        const std::wstring& name = std::get<1>(vars->chosenEntity);
        return name.empty() ? -1 : copyToHost(name, buffer, size);
    });
}

// Returns 1 while the current text box's text is flowing, 0 once it has stopped, and -1 without a
// text box. The milliseconds are capped at 2e9 so the value fits in an int.
CRV_API int crvGetTextFlow(int* milliseconds) {
    return guarded(L"crvGetTextFlow", [&]() -> int {
        auto* vars = Services::SysVars();
        if (!vars)
            return -1;
        const auto entity = getEntityWithName(vars->currentTextbox.get(), false);
        const auto* box = dynamic_cast<const NTextbox*>(entity.get());
        if (!box)
            return -1;
        if (milliseconds)
            *milliseconds = static_cast<int>(std::min(box->flowMilliseconds(), 2.0e9));
        return box->isFlowing() ? 1 : 0;
    });
}

// Read from the frame recorder without a guard. A full swap counts the whole window, for example
// 1280 x 720 adds 921600 pixels; a partial copy counts only its rectangles.
CRV_API uint64_t crvGetPresentedFrames(void) {
    return Frame().presentedFrames();
}

CRV_API uint64_t crvGetPresentedPixels(void) {
    return Frame().presentedPixels();
}

// Returns 1 when X events woke the wait and 0 when the time ran out; -1 when there is no render
// window.
CRV_API int crvWaitForUpdate(int maxMilliseconds) {
    return guarded(L"DLL::crvWaitForUpdate", [&]() -> int {
        if (!Services::pRenderWindow)
            return -1;
        // The window's context names the connection its events arrive on.
        ActivateRenderWindow();
        return WaitForWindowEvents(UpdateDelay(maxMilliseconds)) > 0 ? 1 : 0;
    });
}

// The flag is static and so lasts across calls. It is cleared after any wait that is not refused,
// so a later refusal is reported again. The return is 0, 1 (X), 2 (a host descriptor) or -1.
CRV_API int crvWaitForUpdateOrFiles(const int* fds, int count, int maxMilliseconds) {
    // A host that calls again at once after a refusal is told once, not on every call.
    static bool told = false;
    auto refuse = [](const std::wstring& why) {
        if (!std::exchange(told, true))
            notice(L"crvWaitForUpdateOrFiles: " + why);
        return -1;
    };
    return guarded(L"DLL::crvWaitForUpdateOrFiles", [&]() -> int {
        if (count < 0 || count > CRV_WAIT_FILES_MAX || (count > 0 && !fds))
            return refuse(std::to_wstring(count) + L" descriptors asked, at most " +
                          std::to_wstring(CRV_WAIT_FILES_MAX) + L" (and not a null list) can be watched");
        if (!Services::pRenderWindow)
            return -1;
        ActivateRenderWindow();
        const int woken = WaitForWindowEvents(UpdateDelay(maxMilliseconds),
                                              std::span<const int>(fds, static_cast<std::size_t>(count)));
        if (woken < 0)
            return refuse(L"one of the descriptors given is not open");
        told = false;
        return woken;
    });
}

} // extern "C"

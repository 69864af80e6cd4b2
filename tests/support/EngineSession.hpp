#pragma once
// A running engine for unit tests, started the way a host starts it (CreateRenderWindow, and
// InitNovelSettings for the editor's view), in a scratch folder of its own under the test's X server.

#include "ParentWindow.hpp"
#include "ScratchDir.hpp"

#include "engine.h"

#include "base/Clock.hpp"
#include "base/Log.hpp"
#include "engine/Engine.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "resources/ResourcePool.hpp"
#include "script/Parser.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <physfs.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace crvtest {

/** Runs updates until one of them gets past the frame pacing (and so draws and reads on). */
inline bool pacedUpdate(bool handleEvents = true) {
    const long long before = crv::PacedFrameCount();
    for (int i = 0; i < 200 && crv::PacedFrameCount() == before; ++i) {
        crv::UpdateEngine(true, handleEvents);
        if (crv::PacedFrameCount() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return crv::PacedFrameCount() > before;
}

struct EngineOptions {
    std::wstring scriptName = L"main.txt";
    std::wstring scriptText;
    bool gameMode = false; ///< play (true) or edit (false)
    /** Play only: false hands the script over unread after start-up (as a loaded save does), for a
        test that prepares files or handlers before the first line runs. */
    bool readOnStart = true;
    unsigned width = 640;
    unsigned height = 480;
    /** Runs in the scratch folder before the engine starts (files that start-up reads). */
    std::function<void(ScratchDir&)> prepare;
};

/** The options with the script handed over after start-up instead of read by it (see readOnStart). */
inline EngineOptions readLater(EngineOptions options) {
    options.readOnStart = false;
    return options;
}

class EngineSession {
public:
    explicit EngineSession(EngineOptions options = {}) {
        // Whatever an earlier test logged without an engine stays in its own folder's debug.txt.
        crv::EndLogSession();
        // Each test stands for a fresh process: the pools decide their load method anew.
        crv::TexturePool().resetLoadMethod();
        crv::FontPool().resetLoadMethod();
        if (options.prepare)
            options.prepare(m_dir);
        // The host's own start-up path: CreateRenderWindow (and, for the editor, InitNovelSettings on a
        // view inside a parent window), with whatever the test prepared in the folder.
        if (options.gameMode) {
            const std::wstring firstText = options.readOnStart ? options.scriptText : std::wstring();
            ::CreateRenderWindow(nullptr, 0, static_cast<int>(options.width),
                                 static_cast<int>(options.height), L"corvel-test", options.scriptName.c_str(),
                                 firstText.c_str(), L"application", 1 /* framed */);
        } else {
            m_parent = std::make_unique<ParentWindow>(options.width, options.height);
            ::CreateRenderWindow(nullptr, m_parent->id(), static_cast<int>(options.width),
                                 static_cast<int>(options.height), L"corvel-test", options.scriptName.c_str(),
                                 options.scriptText.c_str(), L"editor", 0);
            ::InitNovelSettings(nullptr, m_parent->id(), L"corvel-test", options.scriptName.c_str(),
                                options.scriptText.c_str(), L"editor", 0);
        }
        if (!crv::Services::pRenderWindow || !crv::Services::SysVars())
            throw std::runtime_error("the engine did not start: see debug.txt in the test's folder");
        if (options.gameMode && !options.readOnStart)
            crv::Services::pNParser->replaceAllParsers(
                std::make_shared<crv::Parser>(options.scriptName, options.scriptText, crv::SCRIPT_MAIN));
        // Tests share one X server: a window that stays unmapped cannot cover another test's.
        crv::Services::pRenderWindow->setVisible(false);
    }
    ~EngineSession() {
        ::DestroyRenderWindow();
        // A host keeps one log per process; each test stands for a process of its own.
        crv::EndLogSession();
        PHYSFS_deinit();
        crv::pinSteadyClock(std::nullopt); // a test that moved the clock on leaves it running again
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    crv::SysVars& vars() { return *crv::Services::SysVars(); }
    crv::Parser& mainParser() { return *crv::Services::MainParser(); }
    /** Everything logged so far, as it stands in debug.txt. */
    std::string log() {
        crv::FlushLog();
        return m_dir.read("debug.txt");
    }
    ScratchDir& dir() { return m_dir; }

    /** The window's contents as last drawn. */
    sf::Image frame() {
        sf::Texture texture;
        const sf::Vector2u size = crv::Services::pRenderWindow->getSize();
        texture.create(size.x, size.y);
        texture.update(*crv::Services::pRenderWindow);
        return texture.copyToImage();
    }

    /** Writes a PNG of w x h filled by colourAt(x, y), relative to the scratch folder. */
    template <typename F> void writeImage(const std::string& relative, unsigned w, unsigned h, F colourAt) {
        sf::Image image;
        image.create(w, h);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                image.setPixel(x, y, colourAt(x, y));
        std::filesystem::create_directories((m_dir.path() / relative).parent_path());
        image.saveToFile((m_dir.path() / relative).string());
    }

private:
    ScratchDir m_dir; // first member: the engine starts inside it and is closed before it goes
    std::unique_ptr<ParentWindow> m_parent; // the editor's parent window, as a host has one
};

} // namespace crvtest

/*
 * Opens the engine's shared library at the path the build supplies and resolves each exported call
 * by name into a member pointer of the same type as its declaration in engine.h. The constructor
 * binds every member before returning and throws if the library or any one export is missing, so a
 * constructed object holds no null bound call. find gives unchecked lookups for other symbols,
 * while the private symbol helper is the checked path the constructor uses. Each pointer is usable
 * only while this object keeps the library open, and copying is deleted so two objects never close
 * the same handle.
 */
#pragma once
// The engine as a host sees it: libEngine.so loaded with dlopen, every call looked up by name.

#include "support/BuildPaths.hpp"
#include "engine.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace crvtest {

class EngineLibrary {
public:
    EngineLibrary() {
        // RTLD_NOW resolves all of the library's references at load, so a missing dependency fails
        // here and not at some later call; RTLD_LOCAL keeps its symbols out of the global
        // namespace, which is why every call goes through this handle.
        m_handle = dlopen(crvtest::paths::kEngine, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
// Assigns the member of that name from the export of the same name, cast to the global
// declaration's pointer type, so a changed signature in engine.h changes the member with it; e.g.
// CRV_BIND(getGameOver) reads getGameOver =
// reinterpret_cast<decltype(&::getGameOver)>(symbol("getGameOver")).
#define CRV_BIND(name) name = reinterpret_cast<decltype(&::name)>(symbol(#name))
        CRV_BIND(getDLLVersion);
        CRV_BIND(fillDLLVersion);
        CRV_BIND(SetupBugTrapExceptionHandler);
        CRV_BIND(CreateRenderWindow);
        CRV_BIND(InitNovelSettings);
        CRV_BIND(UpdateRenderWindow);
        CRV_BIND(DestroyRenderWindow);
        CRV_BIND(OutputDebugStringN);
        CRV_BIND(setNovelScriptText);
        CRV_BIND(setGameMode);
        CRV_BIND(AddCG);
        CRV_BIND(getDLLInformation);
        CRV_BIND(setEngineResolution);
        CRV_BIND(setRenderWindowProportion);
        CRV_BIND(setTweenAnimationDisplay);
        CRV_BIND(setPlayMusicDuringEdit);
        CRV_BIND(setBoundingBoxDisplay);
        CRV_BIND(getGameOver);
        CRV_BIND(setGameOver);
        CRV_BIND(setEngineFullscreen);
        CRV_BIND(getEngineFullscreen);
        CRV_BIND(getEngineWidth);
        CRV_BIND(getEngineHeight);
        CRV_BIND(getEngineColour);
        CRV_BIND(crvSaveFrame);
        CRV_BIND(crvGetVariable);
        CRV_BIND(crvGetScriptPosition);
        CRV_BIND(crvGetChosenName);
        CRV_BIND(crvGetPresentedFrames);
        CRV_BIND(crvGetPresentedPixels);
        CRV_BIND(crvWaitForUpdate);
        CRV_BIND(crvWaitForUpdateOrFiles);
#undef CRV_BIND
    }
    ~EngineLibrary() {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would dlclose the same handle a second time in its destructor.
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    /** Any symbol reachable through the engine's handle (the PhysFS API among them), or null. */
    void* find(const char* name) const {
        // Unlike symbol, a missing name gives null here and no exception.
        return dlsym(m_handle, name);
    }

    decltype(&::getDLLVersion) getDLLVersion;
    decltype(&::fillDLLVersion) fillDLLVersion;
    decltype(&::SetupBugTrapExceptionHandler) SetupBugTrapExceptionHandler;
    decltype(&::CreateRenderWindow) CreateRenderWindow;
    decltype(&::InitNovelSettings) InitNovelSettings;
    decltype(&::UpdateRenderWindow) UpdateRenderWindow;
    decltype(&::DestroyRenderWindow) DestroyRenderWindow;
    decltype(&::OutputDebugStringN) OutputDebugStringN;
    decltype(&::setNovelScriptText) setNovelScriptText;
    decltype(&::setGameMode) setGameMode;
    decltype(&::AddCG) AddCG;
    decltype(&::getDLLInformation) getDLLInformation;
    decltype(&::setEngineResolution) setEngineResolution;
    decltype(&::setRenderWindowProportion) setRenderWindowProportion;
    decltype(&::setTweenAnimationDisplay) setTweenAnimationDisplay;
    decltype(&::setPlayMusicDuringEdit) setPlayMusicDuringEdit;
    decltype(&::setBoundingBoxDisplay) setBoundingBoxDisplay;
    decltype(&::getGameOver) getGameOver;
    decltype(&::setGameOver) setGameOver;
    decltype(&::setEngineFullscreen) setEngineFullscreen;
    decltype(&::getEngineFullscreen) getEngineFullscreen;
    decltype(&::getEngineWidth) getEngineWidth;
    decltype(&::getEngineHeight) getEngineHeight;
    decltype(&::getEngineColour) getEngineColour;
    decltype(&::crvSaveFrame) crvSaveFrame;
    decltype(&::crvGetVariable) crvGetVariable;
    decltype(&::crvGetScriptPosition) crvGetScriptPosition;
    decltype(&::crvGetChosenName) crvGetChosenName;
    decltype(&::crvGetPresentedFrames) crvGetPresentedFrames;
    decltype(&::crvGetPresentedPixels) crvGetPresentedPixels;
    decltype(&::crvWaitForUpdate) crvWaitForUpdate;
    decltype(&::crvWaitForUpdateOrFiles) crvWaitForUpdateOrFiles;

private:
    // The checked lookup behind CRV_BIND: a null address throws with the export's name, so the
    // test fails at load naming the call that is absent.
    void* symbol(const char* name) {
        void* address = dlsym(m_handle, name);
        if (!address)
            throw std::runtime_error(std::string("missing export: ") + name);
        return address;
    }

    // Set once in the constructor and closed only by the destructor.
    void* m_handle = nullptr;
};

} // namespace crvtest

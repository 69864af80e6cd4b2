#pragma once
// The engine's registry: one process-wide owner of the window, the parsers, the vocabulary, the
// job queue and the stack of novel states. Only the registry lives here; the frame loop and the
// window functions are the wiring's (engine/Engine.hpp).

#include "base/JobQueue.hpp"

#include <deque>
#include <memory>
#include <string>

namespace sf {
class RenderWindow;
} // namespace sf

namespace crv {

class NParser;
class Parser;
class NovelCommands;
struct NovelState;
struct SysVars;
struct Entities;

class Services {
public:
    Services() = delete;

    static std::unique_ptr<sf::RenderWindow> pRenderWindow;
    static std::unique_ptr<crv::NParser> pNParser;
    static std::deque<std::shared_ptr<NovelState>> m_NovelStates;
    static std::unique_ptr<NovelCommands> pNCommands;
    static JobQueue jobs;

    /** The current state's record, or null before the first novel state exists. */
    static crv::SysVars* SysVars();
    /** The oldest state's record (settings that must survive a return to editing), or null. */
    static crv::SysVars* BaseSysVars();
    /** The current novel state, or null before the first one exists. */
    static NovelState* State();
    /** The current state's entity registry; the state stack must not be empty. */
    static crv::Entities* Entities();
    /** The parser stack; it must exist. */
    static crv::NParser* NParser();
    /** The top parser of the stack. */
    static std::shared_ptr<Parser> CurParser();
    /** The bottom parser of the stack: the main script. */
    static std::shared_ptr<Parser> MainParser();

    /** Pushes a copy of the current state, which becomes current. */
    static void PushNovelStateCopy();
    /** Drops every state but the first. */
    static void RevertNovelState();
    /** Mounts a directory or archive at the end of the search path; false (logged) on failure.
        (Defined with the PhysFS wrapper, resources/PhysFsStream.cpp.) */
    static bool AddPathToPhysfs(const std::string& path);

    /** Builds the vocabulary, the first state, mounts the data and reads settings and globals.
        It reaches every subsystem, so the wiring defines it (engine/NovelSession.cpp). */
    static void InitNovelState(bool application);
};

/** Makes the render window's drawing context current (up to 10 attempts); nothing without one. */
void ActivateRenderWindow();

} // namespace crv

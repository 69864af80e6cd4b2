#pragma once
// An engine session for the text tests: the demo vocabulary, DejaVu Sans as Fonts/sans.ttf, a
// pinned steady clock, and lines run as the read loop runs them.

#include "script/ScriptTestKit.hpp"
#include "text/Backlog.hpp"
#include "text/Textbox.hpp"

#include "base/Clock.hpp"
#include "engine/Window.hpp"
#include "scene/Entities.hpp"

#include <SFML/Graphics/Image.hpp>

#include <filesystem>

namespace textkit {

inline crvtest::EngineOptions textOptions(bool gameMode, unsigned width = 320, unsigned height = 240) {
    crvtest::EngineOptions o = crvtest::scriptOptions(L"", gameMode, [](crvtest::ScratchDir& dir) {
        std::filesystem::create_directories(dir.path() / "Fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.path() / "Fonts/sans.ttf");
    });
    o.width = width;
    o.height = height;
    return o;
}

/** Pins the steady clock (and the millisecond clock that follows it) at ms for the life of the
    object. */
struct Clock {
    explicit Clock(std::uint32_t ms) { set(ms); }
    ~Clock() { crv::pinSteadyClock(std::nullopt); }
    void set(std::uint32_t ms) {
        crv::pinSteadyClock(crv::SteadyClock::time_point(std::chrono::milliseconds(ms)));
    }
};

/** Runs script lines one by one, each on the main parser's next line (as the read loop would). */
inline void lines(std::initializer_list<std::wstring> script) {
    for (const std::wstring& line : script) {
        auto parser = crv::Services::MainParser();
        parser->setReadLineNo(parser->getReadLineNo() + 1);
        crvtest::runLine(line);
    }
}

inline crv::NTextbox* box(const std::wstring& name) {
    return dynamic_cast<crv::NTextbox*>(crv::getEntityWithName(name, false).get());
}

inline std::wstring shown(const std::wstring& name) {
    return box(name)->getCurrentTextState().getString().toWideString();
}

/** Pixels of frame within rect (clipped) that satisfy test. */
template <typename Test> int count(const sf::Image& frame, sf::IntRect rect, Test test) {
    int n = 0;
    const sf::Vector2u size = frame.getSize();
    for (int y = std::max(0, rect.top); y < std::min<int>(size.y, rect.top + rect.height); ++y)
        for (int x = std::max(0, rect.left); x < std::min<int>(size.x, rect.left + rect.width); ++x)
            if (test(frame.getPixel(x, y)))
                ++n;
    return n;
}

} // namespace textkit

// The editor's chosen name crosses into a host buffer that getDLLInformation cannot size.
#include "engine.h"

#include "registry/SysVars.hpp"
#include "support/EngineSession.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ChosenName, ALongNameNeverOverrunsTheHostsBuffer) {
    crvtest::EngineSession engine;
    const std::wstring name(1000, L'n');
    engine.vars().chosenEntity = {true, name, 3}; // a background: reported until consumed

    // The documented size plus a canary the engine must leave alone.
    constexpr wchar_t kCanary = L'\xC0DE';
    std::vector<wchar_t> buffer(CRV_CHOSEN_NAME_MAX + 1 + 16, kCanary);
    CrvEngineInfo info{};
    CrvChosenEntity chosen{};
    int state = -1;
    getDLLInformation(&info, &state, buffer.data(), &chosen, true);
    EXPECT_EQ(chosen.chosen, 1);
    EXPECT_EQ(std::wstring(buffer.data()), name.substr(0, CRV_CHOSEN_NAME_MAX)) << "cut to the maximum";
    for (std::size_t i = CRV_CHOSEN_NAME_MAX + 1; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kCanary) << "written past the documented size at " << i;

    // The sized call gives the whole name, or as much as fits, and always its length.
    std::vector<wchar_t> whole(name.size() + 1);
    EXPECT_EQ(crvGetChosenName(whole.data(), static_cast<int>(whole.size())), 1000);
    EXPECT_EQ(std::wstring(whole.data()), name);
    wchar_t small[8] = {L'x', L'x', L'x', L'x', L'x', L'x', L'x', kCanary};
    EXPECT_EQ(crvGetChosenName(small, 7), 1000);
    EXPECT_EQ(std::wstring(small), L"nnnnnn");
    EXPECT_EQ(small[7], kCanary);
    EXPECT_EQ(crvGetChosenName(nullptr, 0), 1000);
}

TEST(ChosenName, NothingChosenIsMinusOne) {
    EXPECT_EQ(crvGetChosenName(nullptr, 0), -1) << "before the novel starts";
    crvtest::EngineSession engine;
    wchar_t buffer[4] = {L'q', 0, 0, 0};
    EXPECT_EQ(crvGetChosenName(buffer, 4), -1);
    EXPECT_EQ(buffer[0], L'q');
}

} // namespace

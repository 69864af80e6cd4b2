/*
 * Fills the record's type keywords from the vocabulary and finds the trigger in force for a key or
 * mouse code.
 */
#include "registry/SysVars.hpp"

#include "base/NovelSeam.hpp"

namespace crv {

SysVars::SysVars() {
    const auto word = [](const wchar_t* key) { return seam::word(key); };
    // Kind 5 keeps the literal word "button"; every other kind takes its word from seam::word.
    typeKeywords = {
        {1, word(L"Types_all")},
        {3, word(L"Types_bg")},
        {2, word(L"Types_cg")},
        {4, word(L"Types_textbox")},
        {5, L"button"},
        {8, word(L"Types_sysButton")},
        {12, word(L"Types_bgm")},
        {6, word(L"Types_sfx")},
        {7, word(L"Types_voice")},
        {11, word(L"Types_backlog")},
        {10, word(L"Types_camera")},
    };
}

Trigger* triggerInForce(Triggers& triggers, int code) {
    const auto it = triggers.find(code);
    if (it == triggers.end())
        return nullptr;
    // A code with no entry, or whose history is empty once trimmed, gives null.
    it->second.trim();
    return it->second.empty() ? nullptr : &it->second.get(false);
}

} // namespace crv

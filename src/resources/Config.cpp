#include "resources/Config.hpp"

#include "base/AtomicFile.hpp"
#include "base/Log.hpp"
#include "base/Utf.hpp"
#include "registry/Services.hpp"
#include "registry/SysVars.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace crv {

namespace {

constexpr const char* kConfigFile = "Config.xml";

std::function<bool()>& configCommitHook() {
    static std::function<bool()> hook;
    return hook;
}

// An engine library must not block its host on a dialog: the notice goes to stderr and the log.
// The notice names the folder it looked in, and why a file that is there could not be read, so a
// writer knows what to fix.
void notifyMissingConfig(const pugi::xml_parse_result& result) {
    std::error_code ec;
    std::wstring notice =
        L"Config.xml file not found. cur-directory:" + std::filesystem::current_path(ec).wstring();
    if (result.status != pugi::status_file_not_found)
        notice += L" (it is there but cannot be read: " + toWide(result.description()) + L" at byte " +
                  std::to_wstring(result.offset) + L")";
    std::fprintf(stderr, "%s\n", toNarrow(notice).c_str());
    LogText(notice + L"\n");
}

bool loadDocument(pugi::xml_document& doc) {
    const pugi::xml_parse_result result =
        doc.load_file(kConfigFile, pugi::parse_default, pugi::encoding_auto);
    if (result)
        return true;
    notifyMissingConfig(result);
    return false;
}

std::wstring readText(const pugi::xml_node& node, const char* attribute) {
    return toWide(node.attribute(attribute).as_string());
}

// Base 10 as wcstol reads it; missing or empty is 0.
std::int32_t readInt(const pugi::xml_node& node, const char* attribute) {
    const std::wstring text = readText(node, attribute);
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

struct Setting {
    const char* attribute;
    std::int32_t SysVars::*field;
    int scale;
};

// The setting a trackbar's track variable names, or null.
const Setting* settingFor(const std::wstring& trackVariable, const SysVars& vars) {
    static const Setting master{"sysMasterVolume", &SysVars::sysMasterVolume, 100};
    static const Setting bgm{"sysBgmVolume", &SysVars::sysBgmVolume, 100};
    static const Setting sfx{"sysSfxVolume", &SysVars::sysSfxVolume, 100};
    static const Setting voice{"sysVoiceVolume", &SysVars::sysVoiceVolume, 100};
    static const Setting textSpeed{"sysTextSpeed", &SysVars::sysTextSpeed, 100};
    static const Setting autoSpeed{"sysAutoSpeed", &SysVars::sysAutoSpeed, 100};
    static const Setting autoWait{"sysAutoWait", &SysVars::sysAutoWait, 5000};

    const auto typeWord = [&](int nType) {
        const auto it = vars.typeKeywords.find(nType);
        return it != vars.typeKeywords.end() && !it->second.empty() && it->second == trackVariable;
    };
    if (trackVariable == L"master_vol")
        return &master;
    if (typeWord(12))
        return &bgm;
    if (typeWord(6))
        return &sfx;
    if (typeWord(7))
        return &voice;
    if (trackVariable == L"textSpeed")
        return &textSpeed;
    if (trackVariable == L"autoSpeed")
        return &autoSpeed;
    if (trackVariable == L"autoWait")
        return &autoWait;
    return nullptr;
}

// Written through a temporary file renamed over Config.xml (base/AtomicFile.hpp).
bool saveDocument(const pugi::xml_document& doc) {
    std::ostringstream text;
    doc.save(text, "\t", pugi::format_default, pugi::encoding_auto);
    std::string error;
    if (WriteFileAtomically(kConfigFile, text.str(), error, configCommitHook()))
        return true;
    OutputDebugStringN(L"WARNING. (WriteConfigSetting) %s \n", toWide(error).c_str());
    return false;
}

// The document the trackbars read every frame, parsed again only when the file changes.
struct CachedConfig {
    pugi::xml_document doc;
    bool loaded = false;
    std::filesystem::file_time_type stamp{};
    std::uintmax_t size = 0;
    bool noticeShown = false; ///< the missing-file notice has been given since the last good read
};

CachedConfig& cache() {
    static CachedConfig cached;
    return cached;
}

// True when the cached document reflects Config.xml as it is on disk now.
bool refreshCache() {
    CachedConfig& cached = cache();
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(kConfigFile, error);
    const auto size = error ? 0 : std::filesystem::file_size(kConfigFile, error);
    if (!error && cached.loaded && stamp == cached.stamp && size == cached.size)
        return true;
    cached.loaded = false;
    pugi::xml_parse_result result;
    result.status = pugi::status_file_not_found;
    if (!error)
        result = cached.doc.load_file(kConfigFile, pugi::parse_default, pugi::encoding_auto);
    if (result) {
        cached.loaded = true;
        cached.stamp = stamp;
        cached.size = size;
        cached.noticeShown = false;
        return true;
    }
    // A notice on every frame would bury the log: once until the file can be read again.
    if (!cached.noticeShown) {
        cached.noticeShown = true;
        notifyMissingConfig(result);
    }
    return false;
}

} // namespace

bool ReadConfigSetting(const std::wstring& trackVariable, std::int32_t& value) {
    auto* vars = Services::SysVars();
    if (!vars)
        return false;
    const Setting* setting = settingFor(trackVariable, *vars);
    if (!setting || !refreshCache())
        return false;
    value = readInt(cache().doc.child("Ferncastle").child("GameSettings"), setting->attribute);
    vars->*(setting->field) = value;
    return true;
}

int ConfigSettingMaximum(const std::wstring& trackVariable) {
    const auto* vars = Services::SysVars();
    const Setting* setting = vars ? settingFor(trackVariable, *vars) : nullptr;
    return setting ? setting->scale : 0;
}

bool ReadConfig() {
    auto* vars = Services::SysVars();
    if (!vars)
        return false;
    pugi::xml_document doc;
    if (!loadDocument(doc))
        return false;
    const pugi::xml_node root = doc.child("Ferncastle");
    const pugi::xml_node game = root.child("GameSettings");
    vars->msgboxScript = readText(root.child("Settings"), "MsgboxScript");
    vars->sysWaitInputIcon = readText(game, "sysWaitInputIcon");
    vars->sysMasterVolume = readInt(game, "sysMasterVolume");
    vars->sysBgmVolume = readInt(game, "sysBgmVolume");
    vars->sysSfxVolume = readInt(game, "sysSfxVolume");
    vars->sysVoiceVolume = readInt(game, "sysVoiceVolume");
    vars->sysTextSpeed = readInt(game, "sysTextSpeed");
    vars->sysAutoSpeed = readInt(game, "sysAutoSpeed");
    vars->sysAutoWait = readInt(game, "sysAutoWait");
    return true;
}

bool ReadEditorConfig() {
    auto* vars = Services::SysVars();
    if (!vars)
        return false;
    pugi::xml_document doc;
    if (!loadDocument(doc))
        return false;
    const pugi::xml_node root = doc.child("Ferncastle");
    vars->msgboxScript = readText(root.child("Settings"), "MsgboxScript");
    vars->sysWaitInputIcon = readText(root.child("GameSettings"), "sysWaitInputIcon");
    return true;
}

bool WriteConfigSetting(const std::wstring& trackVariable, double fraction) {
    auto* vars = Services::SysVars();
    if (!vars)
        return false;
    const Setting* setting = settingFor(trackVariable, *vars);
    if (!setting)
        return false;
    pugi::xml_document doc;
    if (!loadDocument(doc))
        return false;

    // A drag can overshoot the track; NaN would make the conversion undefined.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const auto value = static_cast<std::int32_t>(setting->scale * f);
    vars->*(setting->field) = value;
    if (auto* base = Services::BaseSysVars())
        base->*(setting->field) = value;

    pugi::xml_node root = doc.child("Ferncastle");
    if (!root) {
        // A second root element would make the file unreadable XML: keep the value in memory only.
        if (doc.document_element()) {
            OutputDebugStringN(
                L"WARNING. (WriteConfigSetting) %s has no Ferncastle root element; not written \n",
                toWide(kConfigFile).c_str());
            return false;
        }
        root = doc.append_child("Ferncastle");
    }
    pugi::xml_node game = root.child("GameSettings");
    if (!game)
        game = root.append_child("GameSettings");
    pugi::xml_attribute attribute = game.attribute(setting->attribute);
    if (!attribute)
        attribute = game.append_attribute(setting->attribute);
    attribute.set_value(static_cast<int>(value));
    cache().loaded = false;
    return saveDocument(doc);
}

void SetConfigCommitHook(std::function<bool()> hook) {
    configCommitHook() = std::move(hook);
}

} // namespace crv

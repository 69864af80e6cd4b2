// After an edit the editor's view is rebuilt from the first line that changed, not from line 1. It
// must show what a full read of the same text shows: random edit sequences (Enter, delete, retype,
// paste, edits away from the cursor, cursor moves) over generated scripts that use every command
// kind, each step compared with a full reset-and-read of the same text: the scene (entities and
// pixels), the variables, the text boxes and the triggers.
#include "script/ScriptTestKit.hpp"
#include "support/OwnProcess.hpp"

#include "audio/Audio.hpp"
#include "engine.h"
#include "engine/Engine.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "text/Textbox.hpp"

#include <SFML/Audio/SoundBuffer.hpp>
#include <SFML/Graphics/Image.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using crvtest::EngineSession;

// One generated line; every command of the vocabulary appears, with its arguments drawn at random
// from a few names, so that later lines change what earlier ones made.
std::wstring commandOrText(std::mt19937& rng);

// After a text line every line is text until one starts with a tilde: most command lines carry
// one, so that the scripts are not text from their first passage on.
std::wstring randomLine(std::mt19937& rng) {
    std::wstring line = commandOrText(rng);
    const bool text = !line.empty() && (line.front() == L'"' || line.front() == L'-' || line.front() == L'a');
    if (!text && std::uniform_int_distribution<int>(0, 9)(rng) < 6)
        line.insert(0, L"~");
    return line;
}

std::wstring commandOrText(std::mt19937& rng) {
    auto pick = [&rng](std::initializer_list<std::wstring> words) {
        std::uniform_int_distribution<std::size_t> d(0, words.size() - 1);
        return *(words.begin() + static_cast<std::ptrdiff_t>(d(rng)));
    };
    auto num = [&rng](int lo, int hi) {
        return std::to_wstring(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    const std::wstring image = pick({L"a", L"b", L"c"});
    const std::wstring file = pick({L"red.png", L"blue.png", L"missing.png"});
    const std::wstring box = pick({L"msg", L"side"});
    switch (std::uniform_int_distribution<int>(0, 47)(rng)) {
    case 0:
        return L"bg " + file;
    case 1:
        return L"bg back " + file;
    case 2:
        return L"cg " + image + L" " + file + L" " + num(0, 150) + L" " + num(0, 100) + L" " + num(1, 6);
    case 3:
        return L"cg " + image + L" " + file + L" " + num(0, 150) + L" " + num(0, 100) + L" " + num(1, 6) +
               L" noCamera";
    case 4:
        return L"layer " + image + L" " + num(1, 6);
    case 5:
        return L"move " + image + L" " + num(0, 150) + L" " + num(0, 100) + L" " + num(0, 300);
    case 6:
        return L"move " + image + L", " + pick({L"a", L"b"}) + L" +" + num(0, 20) + L" -" + num(0, 20);
    case 7:
        return L".move camera " + num(-20, 20) + L" " + num(-20, 20) + L" 100";
    case 8:
        return L"rotate " + image + L" " + num(0, 90) + L" 100";
    case 9:
        return L"zoom " + image + L" " + num(50, 200) + L"% 100";
    case 10:
        return L"alpha " + image + L" " + num(0, 255) + L" 100";
    case 11:
        return L"fadein " + pick({L"a", L"b", L"c", L"cg", L"textbox"}) + L" 100";
    case 12:
        return L"fadeout " + pick({L"a", L"b", L"c", L"bg", L"bgm", L"backlog"}) + L" 100";
    case 13:
        return L"cameraReset";
    case 14:
        return L"image " + image + L" " + file;
    case 15:
        return L"rgb " + image + L" " + num(0, 255) + L" " + num(0, 255) + L" " + num(0, 255);
    case 16:
        return L"alphaFadein rule " + num(0, 200);
    case 17:
        return L"alphaFadeout rule " + num(0, 200);
    case 18:
        return pick({L"clear", L"remove a", L"createDummyCG dummy sans.ttf 40 60 Title"});
    case 19:
        return L"textbox " + box + L" " + num(0, 60) + L" " + num(60, 110) + L" " + num(5, 9) +
               L" 140 40 sans.ttf " + num(8, 14);
    case 20:
        return L"useTextbox " + box;
    case 21:
        return L"textFont " + pick({L"sans.ttf", L"missing.ttf"});
    case 22:
        return L"textSize " + num(8, 16);
    case 23:
        return L"textColour " + num(0, 255) + L" " + num(0, 255) + L" " + num(0, 255);
    case 24:
        return L"textSpeed " + pick({L"-1", L"0", L"30"});
    case 25:
        return L"textBold " + pick({L"true", L"false"});
    case 26:
        return pick({L"textShadow 1 255 0 0", L"textShadow 0"});
    case 27:
        return L"textboxSkin " + file + L" " + num(0, 40) + L" " + num(60, 100);
    case 28:
        return pick({L"textWordWrap true", L"textDir vertical", L"textDir horizontal", L"textAutoWait on"});
    case 29:
        return L"text title " + num(0, 100) + L" " + num(0, 60) + L" 9 sans.ttf 12 'Chapter " + num(1, 9) +
               L"'";
    case 30:
        return L"\"Line " + num(1, 999) + L" of text";
    case 31:
        return L"-\" and more " + num(1, 99);
    case 32:
        return L"a line that goes on " + num(1, 99);
    case 33:
        return L"~" + pick({L"bg red.png", L"textColour 0 255 0", L"// back to commands"});
    case 34:
        return pick({L"backlogConfig side", L"backlogReset", L"textProgress 2", L"textWaitIcon red.png"});
    case 35:
        return L"button btn red.png blue.png red.png " + num(0, 150) + L" " + num(0, 100) + L" " + num(5, 9) +
               L" bg blue.png";
    case 36:
        return L"sysButton sbtn blue.png " + num(0, 150) + L" " + num(0, 100) + L" 9 none";
    case 37:
        return pick({L"btnText btn sans.ttf 10 \"Go", L"btnBasicRes red.png blue.png red.png",
                     L"onBtnTouch btn bg red.png", L"btnAliveRegion"});
    case 38:
        return L"trackbar tb " + num(0, 100) + L" " + num(100, 130) + L" 9 60 bgm red.png";
    case 39:
        return L"bgm " + pick({L"theme.wav", L"other.wav", L"missing.ogg"}) + pick({L"", L" repeat"});
    case 40:
        return pick({L"soundEffect s ping.wav", L"voice ping.wav", L"volume bgm " + num(0, 100) + L"%",
                     L"volume s 50%"});
    case 41:
        return L"var x = " + num(0, 9);
    case 42:
        return pick({L"if x == 1 here end", L"bookmark end", L"wait 100", L"wait", L"jump end", L"endGame"});
    case 43:
        return pick({L"keyTrigger ctrl bg blue.png", L"keyTrigger l.click cg a red.png 0 0 1",
                     L"keyTrigger ctrl fadein backlog"});
    case 44:
        return pick(
            {L"timer t 100 bg red.png", L"timerEnd t", L"dialog 'Sure?' bg red.png", L"script sub.txt"});
    case 45:
        return L"clearRGB " + num(0, 255) + L" " + num(0, 255) + L" " + num(0, 255);
    case 46:
        return pick({L"// a comment", L"", L"unknownCommand 1 2"});
    default: // the end of the script, now and then
        return std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? L"script_fin" : L"// not the end";
    }
}

std::wstring joined(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L'\n';
    return text;
}

void writeTone(const std::string& path, int ms) {
    std::vector<sf::Int16> samples(static_cast<std::size_t>(441 * ms / 10));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<sf::Int16>(8000.0 * std::sin(0.06 * static_cast<double>(i)));
    sf::SoundBuffer buffer;
    ASSERT_TRUE(buffer.loadFromSamples(samples.data(), samples.size(), 1, 44100));
    ASSERT_TRUE(buffer.saveToFile(path));
}

crvtest::EngineOptions rewindNovel() {
    crvtest::EngineOptions options = crvtest::scriptOptions(L"", false, [](crvtest::ScratchDir& dir) {
        namespace fs = std::filesystem;
        for (const char* folder : {"Fonts", "Images", "BGM", "SFX", "Voices", "Scripts"})
            fs::create_directories(dir.path() / folder);
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.path() / "Fonts/sans.ttf");
        const auto solid = [&dir](const char* name, sf::Color colour) {
            sf::Image image;
            image.create(24, 16, colour);
            image.saveToFile((dir.path() / "Images" / name).string());
        };
        solid("red.png", sf::Color(220, 30, 30));
        solid("blue.png", sf::Color(30, 30, 220, 200));
        solid("rule.png", sf::Color(128, 128, 128));
        writeTone("BGM/theme.wav", 200);
        writeTone("BGM/other.wav", 200);
        writeTone("SFX/ping.wav", 50);
        writeTone("Voices/ping.wav", 50);
        dir.write("Scripts/sub.txt", "cg c blue.png 5 5 3\nscript_fin\n");
    });
    options.width = 200;
    options.height = 150;
    return options;
}

std::string colour(const sf::Color& c) {
    std::ostringstream out;
    out << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a);
    return out.str();
}

std::string transform(const sf::Transformable& t) {
    std::ostringstream out;
    out << " pos " << t.getPosition().x << ',' << t.getPosition().y << " origin " << t.getOrigin().x << ','
        << t.getOrigin().y << " rot " << t.getRotation() << " scale " << t.getScale().x << ','
        << t.getScale().y;
    return out.str();
}

// What the editor's view is made of, as text: the registry in drawing order with each entity's
// current state, the buttons, the records of the system variables, the variables and the triggers.
std::string describe() {
    std::ostringstream out;
    crv::Entities& registry = *crv::Services::Entities();
    for (auto& [layer, list] : registry.entityLayers) {
        for (const auto& entity : list) {
            out << "layer " << layer << " type " << int(entity->getType()) << " name "
                << crv::toNarrow(entity->getName()) << " hidden " << entity->isHidden() << " camera "
                << entity->isInCamera() << " created " << entity->getCreatedLine();
            if (crv::sSprite* sprite = entity->getCurrentSprite()) {
                out << transform(*sprite) << " colour " << colour(sprite->getColor()) << " texture "
                    << (sprite->m_pTexture ? crv::toNarrow(sprite->m_pTexture->name) : "none") << " rect "
                    << sprite->getTextureRect().width << 'x' << sprite->getTextureRect().height;
            }
            if (auto* box = dynamic_cast<crv::NTextbox*>(entity.get())) {
                crv::sTextbox& text = box->getCurrentTextState();
                out << " text '" << crv::toNarrow(text.getString().toWideString()) << "'" << transform(text)
                    << " fill " << colour(text.getFillColor()) << " outline "
                    << colour(text.getOutlineColor()) << text.getOutlineThickness() << " size "
                    << text.getCharacterSize() << " style " << text.getStyle() << " visible " << text.visible
                    << " skin " << (text.skin != nullptr);
            }
            if (auto* music = dynamic_cast<crv::NMusic*>(entity.get())) {
                const crv::BgmState& state = music->getCurActiveState();
                out << " music " << (state.fileName ? crv::toNarrow(*state.fileName) : "none") << " playing "
                    << state.playing << " repeat " << state.repeat << " volume " << state.volume;
            }
            out << '\n';
        }
    }
    for (const auto& button : registry.buttons)
        out << "button " << crv::toNarrow(button->getName()) << '\n';
    crv::SysVars& vars = *crv::Services::SysVars();
    const crv::ButtonBasicResources& basic = vars.buttonBasicResources.get();
    out << "textbox '" << crv::toNarrow(vars.currentTextbox.get()) << "' backlog '"
        << crv::toNarrow(vars.backlogTextbox.get()) << "' clear " << colour(vars.clearColour.get())
        << " autowait " << vars.textAutoWait.get() << " backlog shown " << vars.backlogDisplayed.get()
        << " basic " << crv::toNarrow(basic.untouched + L"/" + basic.touched + L"/" + basic.clicked)
        << " progress " << int(vars.textProgressMode) << '\n';
    for (const auto& [name, value] : vars.variables)
        out << "var " << crv::toNarrow(name) << '=' << crv::toNarrow(value) << '\n';
    for (auto* triggers : {&vars.keyTriggers, &vars.mouseTriggers})
        for (const auto& [key, history] : *triggers)
            if (const crv::Trigger* trigger = crv::triggerInForce(*triggers, key))
                out << (triggers == &vars.keyTriggers ? "key " : "mouse ") << key << " line "
                    << trigger->triggerLine << ' ' << crv::toNarrow(trigger->trigger_function) << '\n';
    auto main = crv::Services::MainParser();
    out << "parsers " << crv::Services::NParser()->getParserCount() << " line " << main->getReadLineNo()
        << " passage " << main->getParsingScenario().get() << '\n';
    return out.str();
}

struct View {
    std::string description;
    sf::Image frame;
};

View view(EngineSession& engine) {
    crvtest::pacedUpdate(false); // the frame the editor waits for
    return {describe(), engine.frame()};
}

// A step of an edit sequence: the text the editor hands over, its cursor line, and whether the
// text changed.
struct Step {
    std::vector<std::wstring> lines;
    int cursor;
    bool changed;
    std::string what;
};

std::vector<Step> editSequence(std::mt19937& rng, int scriptLines, int edits) {
    std::vector<std::wstring> lines;
    for (int i = 0; i < scriptLines; ++i)
        lines.push_back(randomLine(rng));
    int cursor = scriptLines / 2;
    std::vector<Step> steps{{lines, cursor, true, "open"}};
    auto at = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int e = 0; e < edits; ++e) {
        const int count = static_cast<int>(lines.size());
        Step step{{}, cursor, true, ""};
        switch (at(0, 6)) {
        case 0: // Enter after the cursor line, with a new line
            lines.insert(lines.begin() + cursor, randomLine(rng));
            step.cursor = cursor + 1;
            step.what = "enter";
            break;
        case 1: // the cursor line deleted
            if (count > 1) {
                lines.erase(lines.begin() + cursor - 1);
                step.cursor = std::min(cursor, count - 1);
            }
            step.what = "delete";
            break;
        case 2: // the cursor line retyped
            lines[static_cast<std::size_t>(cursor - 1)] = randomLine(rng);
            step.what = "retype";
            break;
        case 3: { // a block pasted, the cursor after it
            const int where = at(0, count);
            const int size = at(2, 12);
            for (int i = 0; i < size; ++i)
                lines.insert(lines.begin() + where + i, randomLine(rng));
            step.cursor = where + size;
            step.what = "paste";
            break;
        }
        case 4: // a line elsewhere changed (find and replace), the cursor stays
            lines[static_cast<std::size_t>(at(0, count - 1))] = randomLine(rng);
            step.what = "replace elsewhere";
            break;
        default: // the cursor moves
            step.cursor = at(1, count);
            step.changed = false;
            step.what = "move";
            break;
        }
        step.cursor = std::max(1, step.cursor);
        cursor = step.cursor;
        step.lines = lines;
        steps.push_back(std::move(step));
    }
    return steps;
}

std::string differingPixel(const sf::Image& a, const sf::Image& b) {
    if (a.getSize() != b.getSize())
        return "sizes differ";
    for (unsigned y = 0; y < a.getSize().y; ++y)
        for (unsigned x = 0; x < a.getSize().x; ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       colour(a.getPixel(x, y)) + " after the edits, " + colour(b.getPixel(x, y)) +
                       " read whole";
    return "";
}

// The first step of one seed's sequence whose view differs from a full read of its text, as a
// message (empty when every step matches).
std::string firstDifference(unsigned seed) {
    std::mt19937 rng(seed);
    const std::vector<Step> steps = editSequence(rng, 70, 40);
    EngineSession engine(rewindNovel());
    // Animations are shown as they end: with them on, what one frame shows depends on the time the
    // tweens have had.
    setTweenAnimationDisplay(false);

    // The editor's way: every step on top of the one before.
    std::vector<View> edited;
    for (const Step& step : steps) {
        setNovelScriptText(joined(step.lines).c_str(), L"main.txt", step.cursor, step.changed);
        edited.push_back(view(engine));
        if (std::getenv("CRV_DEBUG_STEPS"))
            std::fprintf(stderr, "step %s cursor %d:\n%s\n", step.what.c_str(), step.cursor,
                         edited.back().description.c_str());
    }
    // The same texts, each read whole after a reset (another script name resets everything).
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::wstring name = L"full" + std::to_wstring(i) + L".txt";
        setNovelScriptText(joined(steps[i].lines).c_str(), name.c_str(), steps[i].cursor, true);
        const View full = view(engine);
        const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(i) + " (" +
                                  steps[i].what + ", cursor " + std::to_string(steps[i].cursor) + ")";
        if (edited[i].description != full.description)
            return where + ": after the edits\n" + edited[i].description + "read whole\n" + full.description +
                   "the text\n" + crv::toNarrow(joined(steps[i].lines));
        if (const std::string pixel = differingPixel(edited[i].frame, full.frame); !pixel.empty())
            return where + ": " + pixel + "\nthe text\n" + crv::toNarrow(joined(steps[i].lines));
    }
    return "";
}

TEST(EditRewind, EveryEditShowsWhatAFullReadShows) {
    CRVTEST_IN_OWN_PROCESS(); // sound is on: OpenAL keeps one device per process
    // A fixed set for every run: three first ones and the sequences that once differed (a fade and
    // a later rgb line in one millisecond, an image shown again inside the camera).
    std::vector<unsigned> seeds{11u, 23u, 37u, 1004u, 1022u, 1026u, 1032u, 1039u, 1043u, 1045u, 1053u, 1058u};
    if (const char* more = std::getenv("CRV_EDIT_SEEDS")) // a longer search: that many seeds more
        for (unsigned extra = 0; extra < static_cast<unsigned>(std::atoi(more)); ++extra)
            if (std::find(seeds.begin(), seeds.end(), 1000u + extra) == seeds.end())
                seeds.push_back(1000u + extra);
    if (const char* only = std::getenv("CRV_EDIT_SEED")) // one seed of a longer search, again
        seeds = {static_cast<unsigned>(std::atoi(only))};
    // Every seed is played, so that a longer search names all the sequences that differ at once.
    std::vector<unsigned> differing;
    for (const unsigned seed : seeds) {
        const std::string difference = firstDifference(seed);
        if (!difference.empty()) {
            ADD_FAILURE() << difference;
            differing.push_back(seed);
        }
    }
    std::string list;
    for (const unsigned seed : differing)
        list += " " + std::to_string(seed);
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << seeds.size() << " seeds differ:" << list;
}

} // namespace

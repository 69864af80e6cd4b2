/*
 * Runs the script commands that move, turn, zoom, fade, recolour and swap the images of scene
 * entities, and that start rule transitions or reset the camera. Each Execute function reads the
 * tokens of a CmdCall and sets call.result to -1, or to the wait in milliseconds of a synchronous
 * line. Targets come from gatherTargets, a comma-chained list of names, or, for fades, from a type
 * word that selects every entity of that kind. Changes become Tween values stamped with
 * timeGetTime and bound to seam::mainLine(). kMotionCommands maps command words to handlers and
 * token bounds, and MotionCommands hands that table out.
 */
#include "motion/TweenCommands.hpp"

#include "base/Clock.hpp"
#include "base/Log.hpp"
#include "base/NHelper.hpp"
#include "base/NovelSeam.hpp"
#include "registry/NovelState.hpp"
#include "registry/Services.hpp"
#include "scene/Entities.hpp"
#include "scene/Entity.hpp"
#include "scene/Tween.hpp"

#include <cwchar>

namespace crv {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading tokens

bool isNum(const std::wstring& token) {
    return NHelper::isNumber(token, true);
}

bool isRelative(const std::wstring& token) {
    // The length check keeps a lone "+" or "-" absolute; "+50" and "-20" are offsets, so a
    // negative coordinate is always read relative to the current place.
    return token.size() > 1 && (token.front() == L'+' || token.front() == L'-');
}

// An integer token; false when it is not a number or lies outside the 32-bit range.
bool intOf(const std::wstring& token, int& value) {
    return isNum(token) && NHelper::toInt32(token, value);
}

double doubleOf(const std::wstring& token) {
    return NHelper::toDouble(token);
}

// A duration token already checked to be a number; a negative one is logged and read as 0.
double durationOf(const std::wstring& token, const wchar_t* command) {
    const double ms = doubleOf(token);
    if (ms < 0.0) {
        OutputDebugStringN(L"WARNING. (%s) negative duration:%s, applied at once \n", command, token.c_str());
        return 0.0;
    }
    return ms;
}

// The wait of a synchronous line: the duration token as an integer, or -1.
int waitOf(const Tokens& tokens, std::size_t index, bool sync) {
    int ms = -1;
    if (!sync || tokens.size() <= index || !intOf(tokens[index], ms))
        return -1;
    return ms;
}

double now() {
    // Milliseconds from the Windows multimedia timer; every tween here takes its startTime from
    // this clock.
    return static_cast<double>(timeGetTime());
}

// The editor with its tween display off shows end states: every duration is 0 there.
bool durationApplies() {
    const auto* vars = Services::SysVars();
    // False when SysVars is absent, so durations then collapse to 0 as well.
    return vars && (seam::playing() || vars->tweenAnimationDisplay);
}

// The kind whose type word token is (the lowest kind when words repeat), or -1.
int typeOf(const std::wstring& token) {
    const auto* vars = Services::SysVars();
    if (!vars)
        return -1;
    // Empty keywords are skipped so that an unmapped kind never matches a token.
    for (const auto& [kind, word] : vars->typeKeywords)
        if (!word.empty() && word == token)
            return kind;
    return -1;
}

std::wstring typeWord(int kind) {
    const auto* vars = Services::SysVars();
    if (!vars)
        return {};
    // An empty result means no word is set for the kind; gatherTargets checks for that before
    // comparing against the camera word.
    const auto it = vars->typeKeywords.find(kind);
    return it == vars->typeKeywords.end() ? std::wstring() : it->second;
}

// Runs a tween now when it has no duration (its end value, not stored), else stores it.
void startTween(NEntity& entity, const Tween& tween) {
    const int line = seam::mainLine();
    // A zero-duration tween is never stored: execTween gets a local copy and applies the end value
    // for this line at once.
    if (tween.duration == 0.0) {
        Tween once = tween;
        Tween::execTween(&entity, once, line);
    } else {
        entity.addTween(line, tween);
    }
}

// ---------------------------------------------------------------------------------------------
// Fades

// The fade shared by alpha, fadein and fadeout: start -1 takes each target's alpha, end -1 the
// value token. Returns the index of the duration token, or -1.
int HandleFade(const Tokens& tokens, int start, int end, bool sync) {
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 2)
        return -1;
    std::vector<std::shared_ptr<NEntity>> targets;
    std::size_t fadeIdx = 0;
    // The type form selects every entity of the kind, and "here" counts only as the fourth and
    // last token. The name form takes the chained targets; for example "alpha a, b 128 500" gives
    // n = 2 and fadeIdx = 3.
    if (const int kind = typeOf(tokens[1]); kind != -1) {
        const bool here = tokens.size() == 4 && tokens[3] == L"here";
        for (auto& entity : getEntitiesWithNType(kind, here))
            targets.push_back(entity);
        fadeIdx = 2;
    } else {
        std::size_t n = 0;
        targets = gatherTargets(tokens, n);
        fadeIdx = n + 1;
    }
    // Names that do not resolve are dropped quietly, and an error is logged only when none is
    // left.
    std::erase(targets, nullptr);
    if (targets.empty()) {
        OutputDebugStringN(L"\nERROR. [HandleFade] entity:%s does not exist \n", tokens[1].c_str());
        return -1;
    }
    // The alpha form (start -1) puts its value at fadeIdx and its duration one token later; fadein
    // and fadeout read the duration at fadeIdx. For example "fadeout a 300" gives fadeIdx = durIdx
    // = 2.
    const std::size_t durIdx = start == -1 ? fadeIdx + 1 : fadeIdx;
    const int line = seam::mainLine();
    // The alpha form needs its value; several targets can push it past the end of the line.
    if (end == -1 && tokens.size() <= fadeIdx)
        return -1;
    int value = 0;
    bool bad = false;
    // The token is the alpha (alpha form) or the duration; an alpha must also fit an integer.
    if (tokens.size() > fadeIdx &&
        (!isNum(tokens[fadeIdx]) || (end == -1 && !NHelper::toInt32(tokens[fadeIdx], value)))) {
        OutputDebugStringN(L"\nERROR. (HandleFade) parseTokens[fadeIdx]:%s is not a number. readlineno:%i \n",
                           tokens[fadeIdx].c_str(), line);
        bad = true;
    }
    for (auto& target : targets) {
        int from = 0;
        int to = 0;
        if (!bad) {
            from = start == -1 ? target->getColor().a : start;
            to = end == -1 ? value : end;
        }
        // A fadein (start 1) on a target whose alpha is 0 ends the call with -1. Targets earlier
        // in the list keep the tweens they already got, and later ones get none.
        if (from == 1 && target->getColor().a == 0)
            return -1;
        // For music, the full level 255 stands for the system BGM volume at either end of the
        // fade.
        if (target->getType() == NTYPE_BGM) {
            if (to == 255)
                to = vars->sysBgmVolume;
            if (from == 255)
                from = vars->sysBgmVolume;
        }
        // A fresh state for the current line is made before the tween is added to the target.
        target->newState(line);
        double duration = 0.0;
        // The duration is checked only when durations apply, so in the editor with tween display
        // off a bad duration token is ignored. Otherwise a non-numeric one ends the call with -1.
        if (!bad && tokens.size() > durIdx && durationApplies()) {
            if (!isNum(tokens[durIdx]))
                return -1;
            duration = durationOf(tokens[durIdx], tokens[0].c_str());
        }
        // Unlike startTween, a fade is stored even with duration 0, and only fadeout (end 0) hides
        // the entity when it finishes.
        target->addTween(line, Tween{.type = Alpha,
                                     .synchronous = sync,
                                     .startTime = now(),
                                     .duration = duration,
                                     .startValue = from,
                                     .endValue = to,
                                     .hideAtEnd = end == 0});
        // Outside play the editor shows end states, so a fadeout target is hidden right away
        // instead of waiting for the tween.
        if (!seam::playing() && end == 0)
            target->setHidden(true);
    }
    // This index may lie past the last token; waitOf then returns -1.
    return static_cast<int>(durIdx);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Targets

std::vector<std::shared_ptr<NEntity>> gatherTargets(const Tokens& tokens, std::size_t& n) {
    // Reads from token 1 on; each token ending in ',' continues the list and loses the comma. n
    // counts the tokens taken, so "move a, b 10 20" gives n = 2 with the values starting at index
    // n + 1. Unresolved names stay in the list as null, and callers skip or erase them.
    std::vector<std::shared_ptr<NEntity>> targets;
    n = 0;
    const std::wstring camera = typeWord(NTYPE_CAMERA);
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::wstring& written = tokens[i];
        const bool more = !written.empty() && written.back() == L',';
        ++n;
        // The camera's type word names the camera entity itself rather than an entity called by
        // that word.
        if (!camera.empty() && written == camera && Services::SysVars())
            targets.push_back(Services::Entities()->pCamera);
        else
            targets.push_back(
                getEntityWithName(more ? written.substr(0, written.size() - 1) : written, true));
        if (!more)
            break;
    }
    return targets;
}

// ---------------------------------------------------------------------------------------------
// Move, rotate, zoom

void ExecuteMove(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const bool sync = call.sync;
    call.result = -1;
    std::size_t n = 0;
    const auto targets = gatherTargets(tokens, n);
    // The layout is targets, x, y and an optional duration; fewer than n + 3 tokens means y is
    // missing.
    if (tokens.size() < n + 3)
        return;
    const std::wstring& xToken = tokens[n + 1];
    const std::wstring& yToken = tokens[n + 2];
    if (!isNum(xToken) || !isNum(yToken))
        return;
    // A duration counts only when it is the very last token. Any other count of tokens leaves the
    // move at duration 0.
    const bool timed = tokens.size() == n + 4;
    if (timed && !isNum(tokens[n + 3]))
        return;
    // Pending work first, so the positions read below are up to date.
    seam::settle();
    const float xValue = static_cast<float>(doubleOf(xToken));
    const float yValue = static_cast<float>(doubleOf(yToken));
    for (const auto& entity : targets) {
        if (!entity)
            continue;
        sf::Transformable* t = stateTransformable(entity.get());
        if (!t)
            continue; // sounds and music have no place on screen
        // Centring runs before the origin is read, because absolute targets add the scaled origin.
        centerTransformables(entity.get());
        const sf::Vector2f origin = t->getOrigin();
        const sf::Vector2f position = t->getPosition();
        float scale = t->getScale().x;
        if (scale == 0.f)
            scale = 1.f; // a zoomed-away image still moves by the written amount
        sf::Vector2f base = position;
        // A move that follows a synchronous move of the same entity starts where that one ends.
        if (const Tween* last = entity->lastTween(); last && last->synchronous && last->type == Position)
            base = last->endPos;
        // A relative value is divided by the x scale and added to the base; an absolute one adds
        // the origin times the scale. With scale 2 and origin (50, 40), "+100" from base x 300
        // gives 350, and "100" gives 100 + 50 * 2 = 200. The y axis also uses the x scale.
        const float x = isRelative(xToken) ? xValue / scale + base.x : xValue + origin.x * scale;
        const float y = isRelative(yToken) ? yValue / scale + base.y : yValue + origin.y * scale;
        // Untimed moves, and moves where durations do not apply, run at once through startTween.
        const double duration = timed && durationApplies() ? durationOf(tokens[n + 3], L"move") : 0.0;
        startTween(*entity, Tween{.type = Position,
                                  .synchronous = sync,
                                  .startTime = now(),
                                  .duration = duration,
                                  .startPos = position,
                                  .endPos = sf::Vector2f(x, y)});
    }
    call.result = waitOf(tokens, n + 3, sync);
}

namespace {
// Rotate and zoom: the same shape around a value that the caller has read.
int turnOrScale(const Tokens& tokens, bool sync, std::size_t n, TweenType type, int value) {
    // n comes back from gatherTargets with the same count the caller found; the value, if any, is
    // at n + 1 and the duration at n + 2.
    const auto targets = gatherTargets(tokens, n);
    for (const auto& entity : targets) {
        if (!entity)
            continue;
        sf::Transformable* t = stateTransformable(entity.get());
        if (!t)
            continue;
        double duration = 0.0;
        // A duration token that is not a number is ignored here, leaving the change instant,
        // whereas fades reject the whole line.
        if (durationApplies() && tokens.size() >= n + 3 && isNum(tokens[n + 2]))
            duration = durationOf(tokens[n + 2], tokens[0].c_str());
        // Start values come from the live transform: rotation truncated to whole degrees, and the
        // x scale as a percent, so 1.5 gives 150.
        const int start =
            type == Rotation ? static_cast<int>(t->getRotation()) : static_cast<int>(t->getScale().x * 100.f);
        startTween(*entity, Tween{.type = type,
                                  .synchronous = sync,
                                  .startTime = now(),
                                  .duration = duration,
                                  .startValue = start,
                                  .endValue = value});
    }
    return waitOf(tokens, n + 2, sync);
}
} // namespace

void ExecuteRotate(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const bool sync = call.sync;
    call.result = -1;
    std::size_t n = 0;
    // This call only counts the target tokens; turnOrScale gathers the targets again.
    gatherTargets(tokens, n);
    int degrees = 0;
    if (tokens.size() < n + 2 || !intOf(tokens[n + 1], degrees))
        return;
    call.result = turnOrScale(tokens, sync, n, Rotation, degrees);
}

void ExecuteZoom(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const bool sync = call.sync;
    call.result = -1;
    std::size_t n = 0;
    gatherTargets(tokens, n);
    if (tokens.size() < n + 2)
        return;
    const std::wstring& value = tokens[n + 1];
    int percent = 0;
    // The value must be digits followed by '%', as in "150%" giving 150. A bare "150" or "%" is
    // rejected.
    if (value.size() < 2 || value.back() != L'%' || !intOf(value.substr(0, value.size() - 1), percent))
        return;
    call.result = turnOrScale(tokens, sync, n, Scale, percent);
}

// ---------------------------------------------------------------------------------------------
// Alpha, fade in, fade out

void ExecuteAlpha(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const bool sync = call.sync;
    call.result = -1;
    // Start -1 reads each target's current alpha, and end -1 takes the value token as the new
    // alpha.
    const int durIdx = HandleFade(tokens, -1, -1, sync);
    call.result = durIdx < 0 ? -1 : waitOf(tokens, static_cast<std::size_t>(durIdx), sync);
}

void ExecuteFadein(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const bool sync = call.sync;
    call.result = -1;
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 2)
        return;
    // A fadein starts at 1 and rises to 255, or to the system BGM volume when the target word is
    // the BGM type.
    const int to = tokens[1] == typeWord(NTYPE_BGM) ? vars->sysBgmVolume : 255;
    const int durIdx = HandleFade(tokens, 1, to, sync);
    call.result = durIdx < 0 ? -1 : waitOf(tokens, static_cast<std::size_t>(durIdx), sync);
}

void ExecuteFadeout(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    const bool sync = call.sync;
    call.result = -1;
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 2)
        return;
    // Fading out the backlog only closes its view and leaves call.result at -1, with no tween.
    if (tokens[1] == typeWord(NTYPE_BACKLOG)) {
        OutputDebugStringN(L"dismiss backlog \n");
        vars->backlogDisplayed = LineHistory<bool>(false);
        return;
    }
    // The start is a placeholder level; HandleFade uses it as the from value and turns 255 into
    // the BGM volume for music.
    const int from = tokens[1] == typeWord(NTYPE_BGM) ? vars->sysBgmVolume : 255;
    const int durIdx = HandleFade(tokens, from, 0, sync);
    call.result = durIdx < 0 ? -1 : waitOf(tokens, static_cast<std::size_t>(durIdx), sync);
}

// ---------------------------------------------------------------------------------------------
// Rule transitions, camera, image, colour

namespace {
// A rule transition stops reading; the frame loop lets it go on once the transition is over.
bool startTransition(const Tokens& tokens, bool fadeIn) {
    auto* vars = Services::SysVars();
    int ms = 0;
    // This needs play mode and exactly three tokens: the word, the rule name and whole
    // milliseconds. Otherwise reading goes on and nothing starts.
    if (!vars || !seam::playing() || tokens.size() != 3 || !intOf(tokens[2], ms))
        return false;
    vars->transition = {tokens[1], ms};
    vars->transitionStart = true;
    vars->transitionFadeIn = fadeIn;
    return true;
}
} // namespace

void ExecuteAlphaFadein(CmdCall& call) {
    call.result = -1;
    // Reading stops only when a transition was actually set up.
    call.stopReading = startTransition(call.tokens, true);
}

void ExecuteAlphaFadeout(CmdCall& call) {
    call.result = -1;
    call.stopReading = startTransition(call.tokens, false);
}

void ExecuteCameraReset(CmdCall&) {
    if (!Services::SysVars() || !Services::Entities()->pCamera)
        return;
    // The new camera state for this line is overwritten with a default sSprite.
    if (sSprite* state = Services::Entities()->pCamera->newCameraState(seam::mainLine()))
        *state = sSprite();
}

void ExecuteImage(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    if (tokens.size() < 3)
        return;
    std::shared_ptr<NEntity> entity = getEntityWithName(tokens[1], true);
    if (!entity)
        return;
    if (entity->getType() != NTYPE_CG && entity->getType() != NTYPE_BG) {
        OutputDebugStringN(L"WARNING. (ExecuteImage) entity:%s is not an image \n", tokens[1].c_str());
        return;
    }
    sSprite* state = entity->newState(seam::mainLine());
    if (!state)
        return;
    // The texture loads into a copy, so a failed load leaves the line's state as it was.
    sSprite copy = *state;
    if (copy.loadTexture(tokens[2]))
        *state = copy;
}

void ExecuteRGB(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    int r = 0, g = 0, b = 0;
    if (tokens.size() < 5 || !intOf(tokens[2], r) || !intOf(tokens[3], g) || !intOf(tokens[4], b))
        return;
    std::shared_ptr<NEntity> entity = getEntityWithName(tokens[1], true);
    if (!entity) {
        OutputDebugStringN(L"ERROR. [ExecuteRGB] ENTITY DOES NOT EXIST:%s \n", tokens[1].c_str());
        return;
    }
    // The new state is made first, so the colour lands on this line's state.
    entity->newState(seam::mainLine());
    // Each channel wraps modulo 256 (300 becomes 44), and alpha is always set to full; a sixth
    // token is ignored here.
    entity->setColor(sf::Color(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                               static_cast<std::uint8_t>(b), 255));
}

void ExecuteClearRGB(CmdCall& call) {
    const Tokens& tokens = call.tokens;
    auto* vars = Services::SysVars();
    if (!vars || tokens.size() < 4)
        return;
    // The three colour tokens follow the command word and are checked together before conversion.
    const Tokens values(tokens.begin() + 1, tokens.begin() + 4);
    if (!NHelper::isNumber(values, true))
        return;
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!NHelper::toInt32(values[static_cast<std::size_t>(i)], rgb[i])) {
            OutputDebugStringN(
                L"\nERROR. (ExecuteClearRGB) INVALID VALUES: parseTokens[1]:%s,[2]:%s,[3]:%s \n",
                values[0].c_str(), values[1].c_str(), values[2].c_str());
            return;
        }
    }
    // Masking keeps the low byte of each value, so 256 becomes 0.
    vars->clearColour.set(sf::Color(static_cast<sf::Uint8>(rgb[0] & 0xFF),
                                    static_cast<sf::Uint8>(rgb[1] & 0xFF),
                                    static_cast<sf::Uint8>(rgb[2] & 0xFF), 255));
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace {

using A = ArgKind;
using R = CmdResult;

// Kept as its own constant so the alphaFadeout row can be built from it through RowLike.
constexpr CmdRow kAlphaFadeinRow = {.word = L"alphaFadein",
                                    .minTokens = 2,
                                    .maxTokens = 3,
                                    .handler = ExecuteAlphaFadein,
                                    .result = R::AlwaysSync,
                                    .args = {{A::Image, 1}, {A::Numbers, 2, 0}}};

// fadein is text/'s row: aimed at the backlog it opens the backlog view.
// clang-format off
constexpr CmdRow kMotionCommands[] = {
    {.word = L"move", .minTokens = 4, .maxTokens = -1, .handler = ExecuteMove, .result = R::Duration},
    {.word = L"fadeout", .minTokens = 2, .maxTokens = -1, .handler = ExecuteFadeout, .result = R::Duration},
    {.word = L"rotate", .minTokens = 3, .maxTokens = -1, .handler = ExecuteRotate, .result = R::Duration},
    {.word = L"zoom", .minTokens = 3, .maxTokens = -1, .handler = ExecuteZoom, .result = R::Duration},
    {.word = L"alpha", .minTokens = 3, .maxTokens = -1, .handler = ExecuteAlpha, .result = R::Duration},
    {.word = L"cameraReset", .minTokens = 1, .maxTokens = 0, .handler = ExecuteCameraReset},
    {.word = L"image", .minTokens = 3, .maxTokens = 0, .handler = ExecuteImage, .args = {{A::Image, 2}}},
    {.word = L"rgb", .minTokens = 5, .maxTokens = 6, .handler = ExecuteRGB, .args = {{A::Numbers, 2, 3}}},
    {.word = L"clearRGB", .minTokens = 4, .maxTokens = 0, .handler = ExecuteClearRGB,
     .args = {{A::Numbers, 1, 3}}},
    kAlphaFadeinRow,
    RowLike(kAlphaFadeinRow, L"alphaFadeout", ExecuteAlphaFadeout),
};
// clang-format on

} // namespace

// The array converts to CmdRows, and the table itself has static storage.
CmdRows MotionCommands() {
    return kMotionCommands;
}

} // namespace crv

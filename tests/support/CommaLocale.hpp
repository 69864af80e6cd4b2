#pragma once
// A locale whose decimal separator is a comma, as a German, French or Russian writer's desktop sets
// it, for tests of what the engine reads and writes inside such a host. The system's own is used when
// it has one; otherwise one is made with localedef (Debian's locales package) into the build tree
// and found through LOCPATH, which setlocale reads on every call.

#include "support/BuildPaths.hpp"
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <unistd.h>

namespace crvtest {

inline bool hasDecimalComma(const char* name) {
    const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!locale)
        return false;
    const bool comma = std::string(nl_langinfo_l(RADIXCHAR, locale)) == ",";
    freelocale(locale);
    return comma;
}

/** The name of a decimal-comma locale, or empty (why says what is missing). */
inline std::string commaLocale(std::string& why) {
    static const char* const kNames[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    for (const char* name : kNames)
        if (hasDecimalComma(name))
            return name;
    namespace fs = std::filesystem;
    const fs::path dir = crvtest::paths::kLocales;
    std::error_code error;
    if (!fs::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC", error)) {
        // Made beside and renamed into place: tests running at once never see half a locale.
        fs::create_directories(dir, error);
        const fs::path made = dir / ("making-" + std::to_string(getpid()));
        const std::string command = "localedef -i de_DE -f UTF-8 '" + made.string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str()); // warnings give a non-zero status; the files tell
        if (fs::exists(made / "LC_NUMERIC", error))
            fs::rename(made, dir / "de_DE.UTF-8", error);
        fs::remove_all(made, error);
    }
    setenv("LOCPATH", dir.c_str(), 1);
    if (hasDecimalComma("de_DE.UTF-8"))
        return "de_DE.UTF-8";
    unsetenv("LOCPATH");
    why = "no decimal-comma locale: none installed, and localedef (package locales) could not make de_DE";
    return {};
}

/** Sets a locale for the whole process (LC_ALL, as a Qt or GTK host does) while it lives. */
class ProcessLocale {
public:
    explicit ProcessLocale(const std::string& name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
        m_ok = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

} // namespace crvtest

/** Skips the current test, with the reason, when no decimal-comma locale can be had; else declares
    `name`, the locale's name. */
#define CRVTEST_COMMA_LOCALE(name)                                                                           \
    std::string name##Why;                                                                                   \
    const std::string name = crvtest::commaLocale(name##Why);                                                \
    if (name.empty())                                                                                        \
    GTEST_SKIP() << name##Why

/*
 * Gives one shared "C" locale and switches the calling thread to it for a scope, restoring the
 * previous locale afterwards.
 */
#include "base/CLocale.hpp"

namespace crv {

locale_t cLocale() {
    // Created once and kept for the whole process. A null result makes ScopedCLocale do nothing.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

ScopedCLocale::ScopedCLocale() {
    if (const locale_t c = cLocale())
        m_previous = uselocale(c);
}

ScopedCLocale::~ScopedCLocale() {
    if (m_previous)
        uselocale(m_previous);
}

} // namespace crv

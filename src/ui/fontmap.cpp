/*
 * Maps the family names found in templates and documents to the family that draws them.
 * DrawingFamily first looks the lower-cased name up in a fixed table of office, clone and generic
 * names, each tied by its style to a Liberation family. Any other name keeps its own family when
 * the machine has it, and otherwise gets the Liberation family its name suggests. These answers
 * are cached per lower-cased name under a mutex, and InstallSubstitutions registers the mapping of
 * six common names with Qt once.
 */
#include "ui/fontmap.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>

namespace kxfont {

namespace {

enum class Style
{
    Sans,
    Serif,
    Mono,
};

// The office families, their metric-compatible clones and the generic names; each is drawn
// with the Liberation family of its style, whatever the machine has.
const QHash<QString, Style> &KnownFamilies()
{
    static const QHash<QString, Style> known = [] {
        QHash<QString, Style> k;
        for (const char *n : {"arial", "helvetica", "helvetica neue", "arial mt", "arimo", "nimbus sans",
                              "nimbus sans l", "liberation sans", "ms sans serif", "microsoft sans serif",
                              "sans serif", "sans-serif", "sans", "swiss"})
            k.insert(QString::fromLatin1(n), Style::Sans);
        for (const char *n : {"times new roman", "times", "times roman", "tinos", "nimbus roman",
                              "nimbus roman no9 l", "liberation serif", "ms serif", "serif", "roman"})
            k.insert(QString::fromLatin1(n), Style::Serif);
        for (const char *n : {"courier new", "courier", "cousine", "nimbus mono", "nimbus mono ps",
                              "nimbus mono l", "liberation mono", "monospace", "mono", "modern"})
            k.insert(QString::fromLatin1(n), Style::Mono);
        return k;
    }();
    return known;
}

// The style an unknown family's name suggests.
Style GuessStyle(const QString &lower)
{
    // Mono is tested before sans, so "DejaVu Sans Mono" counts as Mono, and "sans" is tested
    // before the serif words, so "Foo Sans Serif" counts as Sans.
    for (const char *m : {"mono", "courier", "console", "typewriter", "code"})
        if (lower.contains(QLatin1String(m)))
            return Style::Mono;
    if (lower.contains(QLatin1String("sans")))
        return Style::Sans;
    for (const char *s : {"serif", "times", "roman", "georgia", "garamond", "cambria", "book", "antiqua",
                          "palatino", "century", "bodoni"})
        if (lower.contains(QLatin1String(s)))
            return Style::Serif;
    // A name with none of the words, such as "Verdana", is drawn like Arial.
    return Style::Sans;
}

QString FamilyOf(Style s)
{
    switch (s) {
    case Style::Serif:
        return SerifFamily();
    case Style::Mono:
        return MonoFamily();
    case Style::Sans:
        break;
    }
    return SansFamily();
}

QMutex &CacheMutex()
{
    static QMutex m;
    return m;
}

} // namespace

bool IsInstalled(const QString &family)
{
    // QFontDatabase::hasFamily would also accept a name fontconfig merely aliases; the list of
    // families holds only fonts the machine has (and Qt's generic names, which count as none).
    static const QSet<QString> installed = [] {
        QSet<QString> s;
        for (const QString &f : QFontDatabase::families())
            s.insert(f.toLower());
        return s;
    }();
    const QString lower = family.trimmed().toLower();
    // A name in the table is never reported as installed, even when the machine has it, so the
    // table's mapping always wins over the machine's copy.
    return !KnownFamilies().contains(lower) && installed.contains(lower);
}

QString DrawingFamily(const QString &family)
{
    const QString lower = family.trimmed().toLower();
    const auto known = KnownFamilies().constFind(lower);
    if (known != KnownFamilies().constEnd())
        return FamilyOf(*known);
    if (lower.isEmpty())
        return SansFamily();
    QMutexLocker lock(&CacheMutex());
    static QHash<QString, QString> cache;
    auto it = cache.constFind(lower);
    if (it == cache.constEnd())
        it = cache.insert(lower, IsInstalled(family) ? family.trimmed() : FamilyOf(GuessStyle(lower)));
    return *it;
}

void InstallSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const char *const names[] = {"Arial", "Helvetica", "Times New Roman", "Times", "Courier New",
                                        "Courier"};
    for (const char *n : names) {
        const QString name = QString::fromLatin1(n);
        // Each substitution is the table's Liberation family, for example Courier New to
        // Liberation Mono.
        QFont::insertSubstitution(name, DrawingFamily(name));
    }
}

} // namespace kxfont

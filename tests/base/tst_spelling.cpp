// Every German text the program shows is checked with hunspell's German dictionary and the
// program's own word list (spelling/words.txt): the texts of the windows (.ui), the texts of
// the sources (messages, questions, captions), the shipped report templates and documents and
// the default lists. A word neither knows is reported with its file and line. A way through
// the main window that a text names ("Datei>Schule auswählen") must lead to a menu item.
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

namespace {

// One text as a user reads it, and where it stands.
struct ShownText
{
    QString file;
    QString text;
    // (offset in text, line in the file) where a piece of the text begins
    QList<QPair<int, int>> pieces;
    // in an XML file a line break inside a text is one of the file
    bool breaksAreLines = false;
    // a literal of several words in the sources: it may be no German text at all
    bool mayBeForeign = false;

    int lineAt(int offset) const
    {
        QPair<int, int> at{0, 0};
        for (const auto &p : pieces)
            if (p.first <= offset)
                at = p;
        if (!breaksAreLines)
            return at.second;
        return at.second + int(text.mid(at.first, offset - at.first).count(u'\n'));
    }
};

// A word of a text as it is checked; it is spelt right when the dictionary or the word list
// knows one of its forms.
struct Word
{
    QStringList forms;
    int offset = 0;
};

QString ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Blanks a match of `re` (same length, so offsets keep their lines).
void Blank(QString &s, const QRegularExpression &re)
{
    auto it = re.globalMatch(s);
    QList<QPair<qsizetype, qsizetype>> spans;
    while (it.hasNext()) {
        const auto m = it.next();
        spans.append({m.capturedStart(), m.capturedLength()});
    }
    for (const auto &sp : spans)
        s.replace(sp.first, sp.second, QString(sp.second, u' '));
}

// What a reader sees of a text: no markup tags, entities or placeholders ("%1", "<Feld>");
// the access key's "&" of a caption ("S&topp") is dropped.
QString Readable(QString s)
{
    static const QRegularExpression tag(QStringLiteral(R"(</?[A-Za-zÄÖÜäöüß!][^<>]*>)"));
    static const QRegularExpression entity(QStringLiteral(R"(&(#\d+|#x[0-9a-fA-F]+|[a-zA-Z]+);)"));
    static const QRegularExpression placeholder(QStringLiteral(R"(%L?\d+|%[sd])"));
    static const QRegularExpression mnemonic(QStringLiteral(R"(&(?=[\wÄÖÜäöüß]))"));
    // the optional ending of "Unterschrift(en)", "Schulleiter(in)"
    static const QRegularExpression ending(QStringLiteral(R"((?<=[a-zäöüß])\((en|in|innen|n|s|e|r)\))"));
    Blank(s, tag);
    Blank(s, ending);
    Blank(s, entity);
    Blank(s, placeholder);
    s.replace(QStringLiteral("&&"), QStringLiteral(" &"));
    s.remove(mnemonic);
    return s;
}

// The words of a text that are checked. A hyphenated word is checked by its parts
// ("Rechnungs-Nr." as "Rechnungs-" and "Nr."); so is a part that stands for a left-out part
// ("Aufsichts-/Schulbehörde"; "Lernmittelabgang/-ausmusterung" as "Ausmusterung"). A part that
// carries digits or "_" ("5a", "85x54mm", "LMP_TID") is a code, not a word; so are a name with
// a dot inside (a file name, a field reference, a format: "Schule.tbv", "Schueler.Klasse",
// "*.csv", "TT.MM.JJ"; but "z.B." is a word) and a single letter.
QList<Word> WordsOf(const QString &text)
{
    static const QRegularExpression token(QStringLiteral(R"([\w][\w.'’-]*)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression dotInside(QStringLiteral(R"(\.\w)"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression abbreviation(QStringLiteral(R"(^(\w\.)+$)"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    QList<Word> words;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString w = m.captured();
        const int start = int(m.capturedStart());
        // an extension as in "*.csv" or ".tbv"
        if (start > 0 && text.at(start - 1) == u'.')
            continue;
        if (w.endsWith(QStringLiteral("...")))
            w.chop(3);
        while (w.endsWith(u'\'') || w.endsWith(u'’'))
            w.chop(1);
        if (dotInside.match(w).hasMatch() && !abbreviation.match(w).hasMatch())
            continue;
        const bool leftOutBefore =
            start > 0 && text.at(start - 1) == u'-' && (start == 1 || !text.at(start - 2).isLetterOrNumber());
        const QStringList parts = w.split(u'-');
        int partStart = start;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int at = partStart;
            partStart += int(parts.at(i).size()) + 1;
            const QString &p = parts.at(i);
            if (p.size() < 2 || p == u"..")
                continue;
            if (std::any_of(p.cbegin(), p.cend(), [](QChar c) { return c.isDigit() || c == u'_'; }))
                continue;
            if (!p.at(0).isLetter())
                continue;
            Word word{{p}, at};
            if (i + 1 < parts.size())
                word.forms = QStringList{p, p + u'-'};
            else if (i == 0 && leftOutBefore && p.at(0).isLower())
                word.forms = QStringList{p.at(0).toUpper() + p.mid(1), u'-' + p};
            words.append(word);
        }
    }
    return words;
}

// ---- the windows: the shown properties of the .ui files

bool IsShownProperty(QStringView name)
{
    static const QStringList shown{QStringLiteral("text"),
                                   QStringLiteral("title"),
                                   QStringLiteral("toolTip"),
                                   QStringLiteral("statusTip"),
                                   QStringLiteral("whatsThis"),
                                   QStringLiteral("windowTitle"),
                                   QStringLiteral("placeholderText"),
                                   QStringLiteral("accessibleName"),
                                   QStringLiteral("accessibleDescription"),
                                   QStringLiteral("plainText"),
                                   QStringLiteral("html"),
                                   QStringLiteral("specialValueText"),
                                   QStringLiteral("prefix"),
                                   QStringLiteral("suffix")};
    return shown.contains(name);
}

QList<ShownText> UiTexts(const QString &path, const QString &name)
{
    QList<ShownText> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    QStringList owners; // the "name" of each open property/attribute element, else ""
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"string" && !owners.isEmpty() && IsShownProperty(owners.last()) &&
                xml.attributes().value(QLatin1String("notr")) != u"true") {
                ShownText t;
                t.file = name;
                t.breaksAreLines = true;
                t.pieces.append({0, int(xml.lineNumber())});
                t.text = Readable(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                out.append(t);
                continue;
            }
            const bool named = xml.name() == u"property" || xml.name() == u"attribute";
            owners.append(named ? xml.attributes().value(QLatin1String("name")).toString() : QString());
        } else if (xml.isEndElement()) {
            if (!owners.isEmpty())
                owners.removeLast();
        }
    }
    return out;
}

// ---- the sources: string literals

struct Literal
{
    int line = 0;
    QString text;
    qsizetype begin = 0;
    qsizetype end = 0;
};

bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The string literals of a C++ source (comments, character literals and digit separators
// skipped; raw strings read as written), adjacent literals joined as the compiler joins them.
QList<ShownText> SourceLiterals(const QString &src, const QString &name)
{
    QList<Literal> lits;
    const qsizetype n = src.size();
    int line = 1;
    qsizetype i = 0;
    auto countLines = [&](qsizetype from, qsizetype to) {
        line += int(QStringView(src).mid(from, to - from).count(u'\n'));
    };
    while (i < n) {
        const QChar c = src.at(i);
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && src.at(i + 1) == u'/') {
            const qsizetype e = src.indexOf(u'\n', i);
            i = e < 0 ? n : e;
            continue;
        }
        if (c == u'/' && i + 1 < n && src.at(i + 1) == u'*') {
            qsizetype e = src.indexOf(QStringLiteral("*/"), i + 2);
            e = e < 0 ? n : e + 2;
            countLines(i, e);
            i = e;
            continue;
        }
        if (c == u'R' && i + 1 < n && src.at(i + 1) == u'"') {
            qsizetype p = i; // a prefix u8, u, U or L belongs to the literal
            while (p > 0 && (src.at(p - 1) == u'u' || src.at(p - 1) == u'U' || src.at(p - 1) == u'L' ||
                             src.at(p - 1) == u'8'))
                --p;
            if (p == 0 || !IsIdentChar(src.at(p - 1))) {
                const qsizetype open = src.indexOf(u'(', i + 2);
                const QString delim = src.mid(i + 2, open - i - 2);
                const QString close = u')' + delim + u'"';
                const qsizetype e = src.indexOf(close, open + 1);
                if (open < 0 || e < 0)
                    break;
                lits.append({line, src.mid(open + 1, e - open - 1), i, e + close.size()});
                countLines(i, e);
                i = e + close.size();
                continue;
            }
        }
        if (c == u'"') {
            QString text;
            qsizetype j = i + 1;
            const int startLine = line;
            while (j < n && src.at(j) != u'"') {
                if (src.at(j) == u'\\' && j + 1 < n) {
                    const QChar e = src.at(j + 1);
                    if (e == u'n')
                        text += u'\n';
                    else if (e == u'r' || e == u't')
                        text += u' ';
                    else if (e == u'\n')
                        ++line;
                    else
                        text += e;
                    j += 2;
                } else {
                    text += src.at(j);
                    ++j;
                }
            }
            lits.append({startLine, text, i, j + 1});
            i = j + 1;
            continue;
        }
        if (c == u'\'') {
            // a digit separator (1'000) or a character literal
            if (i > 0 && src.at(i - 1).isDigit() && i + 1 < n && src.at(i + 1).isLetterOrNumber()) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && src.at(j) != u'\'' && src.at(j) != u'\n')
                j += src.at(j) == u'\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        ++i;
    }

    static const QRegularExpression between(QStringLiteral(R"(^(\s|//[^\n]*\n|/\*.*?\*/)*$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QList<ShownText> out;
    qsizetype lastEnd = -1;
    for (const Literal &l : lits) {
        if (!out.isEmpty() && lastEnd >= 0 && between.match(src.mid(lastEnd, l.begin - lastEnd)).hasMatch()) {
            ShownText &t = out.last();
            t.pieces.append({int(t.text.size()), l.line});
            t.text += l.text;
        } else {
            ShownText t;
            t.file = name;
            t.text = l.text;
            t.pieces.append({0, l.line});
            out.append(t);
        }
        lastEnd = l.end;
    }
    return out;
}

// The names of the school database's tables and columns: a literal that is one of them
// names the column, it is no text.
QSet<QString> SchemaNames(const QString &sqlDir)
{
    static const QRegularExpression comment(QStringLiteral(R"(/\*.*?\*/)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    static const QRegularExpression ident(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    QSet<QString> names;
    const QStringList scripts =
        QDir(sqlDir).entryList({QStringLiteral("schema.sql"), QStringLiteral("upgrade_*.sql")});
    for (const QString &s : scripts) {
        QString sql = ReadAll(sqlDir + u'/' + s);
        sql.remove(comment);
        sql.remove(quoted);
        auto it = ident.globalMatch(sql);
        while (it.hasNext())
            names.insert(it.next().captured().toLower());
    }
    return names;
}

// Literals of several words that are no text a user reads: statements of the database, style
// sheets, lines of a configuration file, date patterns, lists of columns, English texts (the
// engine's configuration, the texts of libraries and of the system that the program compares
// with, the texts the original program showed in English).

// A statement or a piece of one: its keywords in capitals where no sentence is around them
// (a message may name NULL), a column of a table alias ("t.ID"), a bound parameter
// ("=:Status"), a statement in lower case.
bool LooksLikeSql(const QString &s)
{
    static const QRegularExpression keyword(QStringLiteral(
        R"(\b(SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|DROP|WHERE|FROM|JOIN|ORDER BY|GROUP BY|VALUES|)"
        R"(EXECUTE|RETURNING|COMMIT|ROLLBACK|NULL|COALESCE|AND|OR|AS|IS|NOT|CASE|WHEN|THEN|ELSE|END|)"
        R"(SUM|CAST|BETWEEN|LIKE|IN|ON|SET|INTO|DISTINCT|COUNT|MAX|MIN|UNION|EXISTS|TRUE|FALSE|PRAGMA|COLLATE|)"
        R"(PRIMARY KEY|GRANT|REVOKE|ASC|DESC|AUTOINCREMENT|INTEGER|VARCHAR|BIGINT|TIMESTAMP)\b)"));
    static const QRegularExpression column(QStringLiteral(R"(\b[a-z]{1,2}\.[A-Z]\w+)"));
    static const QRegularExpression statement(
        QStringLiteral(R"(^\s*(select|insert into|delete from)\s|\b(order|group)\s+by\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parameter(QStringLiteral(R"([=(,]\s*:[A-Za-z]\w*)"));
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    static const QRegularExpression lowerWord(QStringLiteral(R"(\b[a-zäöüß]{3,}\b)"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (column.match(s).hasMatch() || statement.match(s).hasMatch() || parameter.match(s).hasMatch())
        return true;
    if (!keyword.match(s).hasMatch())
        return false;
    QString outside = s;
    outside.remove(quoted);
    int words = 0;
    for (auto it = lowerWord.globalMatch(outside); it.hasNext(); it.next())
        ++words;
    return words < 3;
}

bool LooksLikeStyleSheet(const QString &s)
{
    static const QRegularExpression css(QStringLiteral(R"(\{|^\s*([a-z-]+\s*:\s*[^;:]+;?\s*)+$)"));
    return css.match(s).hasMatch();
}

bool LooksLikeConfiguration(const QString &s)
{
    // a comment line, "Name = value", "[Section]" (but "X = Abstand vom Rand" is a text)
    static const QRegularExpression conf(QStringLiteral(R"(^\s*(#|[A-Za-z]\w{2,}\s*=|\[[\w ]+\]\s*$))"),
                                         QRegularExpression::MultilineOption);
    return conf.match(s).hasMatch();
}

// "yyyy-MM-dd hh:mm:ss", "dd.mm.yyyy hh:nn"
bool LooksLikeDatePattern(const QString &s)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[dMmyhHnsz.:/,\s_-]+$)"));
    return pattern.match(s).hasMatch();
}

// "(Bestelldatum, Haushaltsjahr, ME, MP, M1)": names of columns, at least one of them
// written as no word is written
bool LooksLikeColumnList(const QString &s)
{
    static const QRegularExpression list(QStringLiteral(R"(^\s*\(?\s*\w+(\s*,\s*\w+)+\s*,?\s*\)?\s*,?\s*$)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression code(
        QStringLiteral(R"(^\s*\w*([0-9_]|[a-zäöüß][A-ZÄÖÜ])\w*\s*$|^\s*[A-ZÄÖÜ]{2,}\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (!list.match(s).hasMatch())
        return false;
    QString items = s;
    items.remove(u'(').remove(u')');
    const QStringList parts = items.split(u',');
    return std::any_of(parts.cbegin(), parts.cend(),
                       [](const QString &p) { return code.match(p).hasMatch(); });
}

bool LooksEnglish(const QString &s)
{
    static const QSet<QString> english{
        QStringLiteral("the"),   QStringLiteral("to"),   QStringLiteral("of"),     QStringLiteral("and"),
        QStringLiteral("is"),    QStringLiteral("are"),  QStringLiteral("not"),    QStringLiteral("could"),
        QStringLiteral("you"),   QStringLiteral("your"), QStringLiteral("with"),   QStringLiteral("this"),
        QStringLiteral("that"),  QStringLiteral("be"),   QStringLiteral("from"),   QStringLiteral("for"),
        QStringLiteral("no"),    QStringLiteral("on"),   QStringLiteral("by"),     QStringLiteral("was"),
        QStringLiteral("were"),  QStringLiteral("has"),  QStringLiteral("have"),   QStringLiteral("it"),
        QStringLiteral("which"), QStringLiteral("can"),  QStringLiteral("cannot"), QStringLiteral("at"),
        QStringLiteral("or"),    QStringLiteral("if"),   QStringLiteral("please"), QStringLiteral("such")};
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QSet<QString> found;
    auto it = word.globalMatch(s);
    while (it.hasNext()) {
        const QString w = it.next().captured().toLower();
        if (english.contains(w))
            found.insert(w);
    }
    return found.size() >= 2;
}

// A literal of one word is a caption or header only when it is written as one ("Vorschau",
// "Lernmittel-Nr.", "Bearbeiten..."); an identifier, a key, a format or a name in lower case
// is no text.
bool IsCaptionWord(const QString &s)
{
    static const QRegularExpression caption(
        QStringLiteral(R"(^[A-ZÄÖÜ][a-zäöüß]+(-[A-ZÄÖÜa-zäöüß][a-zäöüß]*\.?)*(\.\.\.|[.:!?])?$)"));
    return caption.match(s).hasMatch();
}

QList<ShownText> SourceTexts(const QString &path, const QString &name, const QSet<QString> &schema)
{
    QList<ShownText> out;
    for (ShownText t : SourceLiterals(ReadAll(path), name)) {
        const QString s = t.text.trimmed();
        if (s.isEmpty())
            continue;
        static const QRegularExpression space(QStringLiteral(R"(\s)"));
        if (!s.contains(space)) {
            QString bare = s;
            while (!bare.isEmpty() && QStringLiteral(".:!?").contains(bare.back()))
                bare.chop(1);
            if (!IsCaptionWord(s) || schema.contains(bare.toLower()))
                continue;
        } else if (s.toUpper() == s || LooksLikeDatePattern(s) || LooksLikeSql(s) || LooksLikeStyleSheet(s) ||
                   LooksLikeConfiguration(s) || LooksLikeColumnList(s) || LooksEnglish(s)) {
            // a list of names or codes in capitals, or no text
            continue;
        } else {
            t.mayBeForeign = true;
        }
        // "[PName] [PVersion]": the variables of a report built in code
        static const QRegularExpression variable(QStringLiteral(R"(\[[A-Za-z]\w*\])"));
        Blank(t.text, variable);
        t.text = Readable(t.text);
        out.append(t);
    }
    return out;
}

// ---- the shipped report templates: the texts of their text objects; inside an expression
// "[...]" only its quoted texts are shown

QString ReportShownText(const QString &content)
{
    QString s = content;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (depth > 0 && c == u'\'') {
            quoted = !quoted;
            s[i] = u'|'; // the texts of an expression do not stand side by side
            continue;
        }
        if (quoted)
            continue;
        if (c == u'[') {
            ++depth;
            s[i] = u' ';
        } else if (c == u']' && depth > 0) {
            --depth;
            s[i] = u' ';
        } else if (depth > 0 && c != u'\n') {
            s[i] = u' ';
        }
    }
    return s;
}

QList<ShownText> ReportTexts(const QString &path, const QString &name)
{
    QList<ShownText> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Text") {
            ShownText t;
            t.file = name;
            t.breaksAreLines = true;
            t.pieces.append({0, int(xml.lineNumber())});
            t.text = Readable(ReportShownText(xml.readElementText(QXmlStreamReader::IncludeChildElements)));
            out.append(t);
        }
    }
    return out;
}

// ---- the shipped documents (letters, letterheads, information texts): each paragraph's runs

QList<ShownText> DocumentTexts(const QString &path, const QString &name)
{
    QList<ShownText> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    ShownText para;
    bool inPara = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"P") {
            para = ShownText();
            para.file = name;
            para.breaksAreLines = true;
            inPara = true;
        } else if (xml.isStartElement() && xml.name() == u"R" && inPara) {
            para.pieces.append({int(para.text.size()), int(xml.lineNumber())});
            para.text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isStartElement() && inPara && xml.name() != u"R") {
            para.text += u' '; // a field, a mark, a line break
        } else if (xml.isEndElement() && xml.name() == u"P" && inPara) {
            inPara = false;
            if (!para.pieces.isEmpty()) {
                para.text = Readable(para.text);
                out.append(para);
            }
        }
    }
    return out;
}

// ---- the default lists: "KEY;Text" per line; the text blocks' list is tab-separated with
// the text last (the first line names the columns)

QList<ShownText> ListTexts(const QString &path, const QString &name)
{
    QList<ShownText> out;
    const QStringList lines = ReadAll(path).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines.at(i);
        l.remove(u'\r');
        const qsizetype tab = l.lastIndexOf(u'\t');
        const qsizetype semi = l.indexOf(u';');
        QString shown;
        if (tab >= 0)
            shown = l.mid(tab + 1);
        else if (semi >= 0)
            shown = l.mid(semi + 1);
        else
            shown = l;
        if (shown.trimmed().isEmpty())
            continue;
        ShownText t;
        t.file = name;
        t.text = Readable(shown);
        t.pieces.append({0, i + 1});
        out.append(t);
    }
    return out;
}

// ---- where the texts are

enum class Kind
{
    Windows,
    Sources,
    Reports,
    Documents,
    Lists
};

QStringList FilesBelow(const QString &dir, const QStringList &patterns)
{
    QStringList files;
    QDirIterator it(dir, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

QList<ShownText> TextsOf(Kind kind, const QString &srcDir)
{
    QList<ShownText> texts;
    const QDir root(srcDir);
    const QString resources = srcDir + QStringLiteral("/resources");
    switch (kind) {
    case Kind::Windows:
        for (const QString &f : FilesBelow(srcDir, {QStringLiteral("*.ui")}))
            texts += UiTexts(f, root.relativeFilePath(f));
        break;
    case Kind::Sources: {
        const QSet<QString> schema = SchemaNames(resources + QStringLiteral("/sql"));
        for (const QString &f : FilesBelow(srcDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}))
            texts += SourceTexts(f, root.relativeFilePath(f), schema);
        break;
    }
    case Kind::Reports:
        for (const QString &f :
             FilesBelow(resources + QStringLiteral("/templates"), {QStringLiteral("*.fr3")}))
            texts += ReportTexts(f, root.relativeFilePath(f));
        break;
    case Kind::Documents:
        for (const QString &f : FilesBelow(resources, {QStringLiteral("*.tbv"), QStringLiteral("*.tbt")}))
            texts += DocumentTexts(f, root.relativeFilePath(f));
        break;
    case Kind::Lists:
        // the nationalities are the German names of ISO 3166 (scripts/gen_staat_list.py), names
        // of states, not words
        for (const QString &f : FilesBelow(resources + QStringLiteral("/lists"), {QStringLiteral("*")}))
            if (!f.endsWith(QStringLiteral("/TXT_VorgabeSTAAT")))
                texts += ListTexts(f, root.relativeFilePath(f));
        break;
    }
    return texts;
}

// ---- the spell checker

// The entries of the program's word list: one word a line, "#" begins a comment.
QStringList WordListEntries(const QString &file)
{
    QStringList words;
    for (QString l : ReadAll(file).split(u'\n')) {
        const qsizetype hash = l.indexOf(u'#');
        if (hash >= 0)
            l.truncate(hash);
        l = l.trimmed();
        if (!l.isEmpty())
            words.append(l);
    }
    return words;
}

// The words hunspell's German dictionary does not know.
QSet<QString> UnknownWords(const QSet<QString> &words, QString *error)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("hunspell"), {QStringLiteral("-d"), QStringLiteral("de_DE"), QStringLiteral("-i"),
                                         QStringLiteral("utf-8"), QStringLiteral("-L")});
    if (!p.waitForStarted()) {
        *error =
            QStringLiteral("hunspell cannot be started (scripts/setup.sh installs it): ") + p.errorString();
        return {};
    }
    QStringList list(words.cbegin(), words.cend());
    p.write(list.join(u'\n').toUtf8() + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("hunspell failed: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (!err.isEmpty()) {
        *error = QStringLiteral("hunspell: ") + err;
        return {};
    }
    QSet<QString> unknown;
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!l.isEmpty())
            unknown.insert(l);
    return unknown;
}

// The program's word list. A word at a sentence's end is written with its full stop; an
// abbreviation is listed with it.
class WordList
{
public:
    explicit WordList(const QStringList &entries) : m_entries(entries.cbegin(), entries.cend()) {}

    // the entry that spells `form`, else empty
    QString entryFor(const QString &form) const
    {
        if (m_entries.contains(form))
            return form;
        QString bare = form;
        while (bare.endsWith(u'.'))
            bare.chop(1);
        return m_entries.contains(bare) ? bare : QString();
    }

private:
    QSet<QString> m_entries;
};

struct Finding
{
    QString file;
    int line = 0;
    QString word;

    QString toString() const { return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(word); }
};

// The misspelt words of the texts. A text of several words from the sources counts as German
// only when at least one of its words is a German word (lower-case keys, font names).
QList<Finding> Misspelt(const QList<ShownText> &texts, const WordList &wordList, QString *error,
                        QSet<QString> *usedEntries = nullptr)
{
    QSet<QString> ask;
    QList<QList<Word>> words;
    for (const ShownText &t : texts) {
        words.append(WordsOf(t.text));
        for (const Word &w : words.last())
            for (const QString &f : w.forms)
                if (wordList.entryFor(f).isEmpty())
                    ask.insert(f);
    }
    const QSet<QString> unknown = UnknownWords(ask, error);
    if (!error->isEmpty())
        return {};
    auto inDictionary = [&](const Word &w) {
        return std::any_of(w.forms.cbegin(), w.forms.cend(),
                           [&](const QString &f) { return ask.contains(f) && !unknown.contains(f); });
    };
    auto listed = [&](const Word &w) {
        return std::any_of(w.forms.cbegin(), w.forms.cend(),
                           [&](const QString &f) { return !wordList.entryFor(f).isEmpty(); });
    };
    QList<Finding> found;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const ShownText &t = texts.at(i);
        const QList<Word> &ws = words.at(i);
        if (t.mayBeForeign && !std::any_of(ws.cbegin(), ws.cend(), [&](const Word &w) {
                return w.forms.first().size() >= 3 && (inDictionary(w) || listed(w));
            }))
            continue;
        for (const Word &w : ws) {
            if (inDictionary(w))
                continue;
            if (listed(w)) {
                if (usedEntries)
                    for (const QString &f : w.forms)
                        if (const QString e = wordList.entryFor(f); !e.isEmpty())
                            usedEntries->insert(e);
                continue;
            }
            found.append({t.file, t.lineAt(w.offset), w.forms.first()});
        }
    }
    return found;
}

// A word written twice in a row ("auf auf"): a slip the dictionary cannot see. Articles and
// pronouns may follow themselves ("Schüler, die die Schule verlassen", "öffnen Sie sie").
QList<Finding> Doubled(const QList<ShownText> &texts)
{
    static const QRegularExpression twice(QStringLiteral(R"(\b(\p{L}{2,})\s+\1\b)"),
                                          QRegularExpression::UseUnicodePropertiesOption |
                                              QRegularExpression::CaseInsensitiveOption);
    static const QStringList mayRepeat{QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das"),
                                       QStringLiteral("den"), QStringLiteral("dem"), QStringLiteral("des"),
                                       QStringLiteral("sie"), QStringLiteral("es")};
    QList<Finding> found;
    for (const ShownText &t : texts)
        for (auto it = twice.globalMatch(t.text); it.hasNext();) {
            const auto m = it.next();
            if (!mayRepeat.contains(m.captured(1).toLower()))
                found.append({t.file, t.lineAt(int(m.capturedStart())), m.captured().simplified()});
        }
    return found;
}

QString Report(const QList<Finding> &found)
{
    QStringList lines;
    for (const Finding &f : found)
        lines.append(f.toString());
    lines.removeDuplicates();
    return lines.join(u'\n');
}

// ---- directions: a text that names a way through the main window ("Datei>Schule auswählen",
// "Schüler>Daten>Ausleihen") names a menu and its items, or a panel of the navigation bar
// and its item

// A caption as a text names it: without its access key and its closing "...".
QString CleanCaption(QString c)
{
    c.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    c = c.trimmed();
    while (c.endsWith(u'.'))
        c.chop(1);
    return c.trimmed();
}

class MainWindowWays
{
public:
    MainWindowWays() = default;
    MainWindowWays(const QString &uiFile, const QString &windowSource)
    {
        QFile f(uiFile);
        if (!f.open(QIODevice::ReadOnly))
            return;
        QXmlStreamReader xml(&f);
        QHash<QString, QString> actions;         // name -> caption
        QHash<QString, QString> menuTitles;      // name -> title
        QHash<QString, QStringList> menuEntries; // name -> added names
        QStringList bar;
        QStringList stack; // the menus being read
        QString action;
        QString property;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QString name = xml.attributes().value(QLatin1String("name")).toString();
                if (xml.name() == u"widget" && xml.attributes().value(QLatin1String("class")) == u"QMenu") {
                    stack.append(name);
                } else if (xml.name() == u"widget") {
                    stack.append(QString());
                    if (xml.attributes().value(QLatin1String("class")) == u"QMenuBar")
                        stack.last() = QStringLiteral("#bar");
                } else if (xml.name() == u"action") {
                    action = name;
                } else if (xml.name() == u"addaction" && !stack.isEmpty()) {
                    if (stack.last() == u"#bar")
                        bar.append(name);
                    else if (!stack.last().isEmpty())
                        menuEntries[stack.last()].append(name);
                } else if (xml.name() == u"property") {
                    property = name;
                } else if (xml.name() == u"string") {
                    const QString text = xml.readElementText();
                    if (!action.isEmpty() && property == u"text")
                        actions.insert(action, text);
                    else if (action.isEmpty() && property == u"title" && !stack.isEmpty() &&
                             !stack.last().isEmpty())
                        menuTitles.insert(stack.last(), text);
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == u"widget" && !stack.isEmpty())
                    stack.removeLast();
                else if (xml.name() == u"action")
                    action.clear();
                else if (xml.name() == u"property")
                    property.clear();
            }
        }
        std::function<void(const QString &, const QString &)> add = [&](const QString &path,
                                                                        const QString &menu) {
            for (const QString &entry : menuEntries.value(menu)) {
                if (menuEntries.contains(entry)) {
                    const QString title = CleanCaption(menuTitles.value(entry));
                    m_items[path].append(title);
                    add(path + u'>' + title, entry);
                } else if (actions.contains(entry)) {
                    m_items[path].append(CleanCaption(actions.value(entry)));
                }
            }
        };
        for (const QString &menu : bar)
            add(CleanCaption(menuTitles.value(menu)), menu);

        // the navigation bar: addPanel(QStringLiteral("Schüler"), ...), then its addItem(p,
        // QStringLiteral("Daten"), ...)
        static const QRegularExpression nav(
            QStringLiteral(R"re((addPanel|addItem)\((?:p,\s*)?QStringLiteral\("([^"]+)"\))re"));
        QString panel;
        for (auto it = nav.globalMatch(ReadAll(windowSource)); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1) == u"addPanel")
                panel = m.captured(2);
            else if (!panel.isEmpty())
                m_panels[panel].append(m.captured(2));
        }
    }

    // The menus of a window that builds them in code ("QMenu *datei =
    // m_menuBar->addMenu(QStringLiteral("Datei"))", "datei->addAction(ui->acExport)") from
    // the actions of its .ui file.
    static MainWindowWays FromCode(const QString &uiFile, const QString &source)
    {
        MainWindowWays w;
        QHash<QString, QString> actions;
        QFile f(uiFile);
        if (f.open(QIODevice::ReadOnly)) {
            QXmlStreamReader xml(&f);
            QString action;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"action")
                    action = xml.attributes().value(QLatin1String("name")).toString();
                else if (xml.isStartElement() && xml.name() == u"property" &&
                         xml.attributes().value(QLatin1String("name")) == u"text" && !action.isEmpty())
                    actions.insert(action, xml.readElementText(QXmlStreamReader::IncludeChildElements));
                else if (xml.isEndElement() && xml.name() == u"action")
                    action.clear();
            }
        }
        static const QRegularExpression menu(
            QStringLiteral(R"re((\w+)\s*=\s*(\w+)->addMenu\(QStringLiteral\("([^"]+)"\)\))re"));
        static const QRegularExpression item(QStringLiteral(R"re((\w+)->addAction\(ui->(\w+)\))re"));
        const QString code = ReadAll(source);
        QHash<QString, QString> paths; // variable -> menu path
        for (auto it = menu.globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            const QString title = CleanCaption(m.captured(3));
            const QString parent = paths.value(m.captured(2));
            const QString path = parent.isEmpty() ? title : parent + u'>' + title;
            if (!parent.isEmpty())
                w.m_items[parent].append(title);
            else
                w.m_items[title]; // a menu of the bar
            paths.insert(m.captured(1), path);
        }
        for (auto it = item.globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            if (paths.contains(m.captured(1)) && actions.contains(m.captured(2)))
                w.m_items[paths.value(m.captured(1))].append(CleanCaption(actions.value(m.captured(2))));
        }
        return w;
    }

    bool isValid() const { return !m_items.isEmpty(); }
    QStringList tops() const
    {
        QStringList t;
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (!it.key().contains(u'>'))
                t.append(it.key());
        for (auto it = m_panels.cbegin(); it != m_panels.cend(); ++it)
            t.append(it.key());
        t.removeDuplicates();
        return t;
    }

    // Empty when the way leads somewhere, else what it misses. A step after an item that
    // opens a window (a page of that window) is not followed.
    QString missing(const QStringList &steps) const
    {
        auto names = [](const QStringList &entries, const QString &step) {
            return std::any_of(entries.cbegin(), entries.cend(),
                               [&](const QString &e) { return e == step || e.startsWith(step + u' '); });
        };
        if (steps.size() >= 2 && names(m_panels.value(steps.at(0)), steps.at(1)))
            return {};
        QString path = steps.at(0);
        if (!m_items.contains(path))
            return QStringLiteral("no menu „%1“").arg(path);
        for (qsizetype i = 1; i < steps.size(); ++i) {
            if (!m_items.contains(path))
                return {}; // the step before opens a window
            if (!names(m_items.value(path), steps.at(i)))
                return QStringLiteral("„%1“ has no item „%2“ (items: %3)")
                    .arg(path, steps.at(i), m_items.value(path).join(QStringLiteral(", ")));
            path += u'>' + steps.at(i);
        }
        return {};
    }

private:
    QHash<QString, QStringList> m_items;  // menu path -> the captions of its items and submenus
    QHash<QString, QStringList> m_panels; // panel -> its items
};

// The ways a text names: "Datei>Schule auswählen" in "Über <i>Datei>Schule auswählen</i> ...",
// each with the offset of its start; a step ends at a quote, a bracket, a markup tag, two
// spaces or the text's end.
QList<QPair<int, QStringList>> WaysIn(const QString &text, const QStringList &tops)
{
    QList<QPair<int, QStringList>> ways;
    QStringList escaped;
    for (const QString &t : tops)
        escaped.append(QRegularExpression::escape(t));
    const QRegularExpression start(QStringLiteral(R"((?<![\w>])(%1)\s*>)").arg(escaped.join(u'|')),
                                   QRegularExpression::UseUnicodePropertiesOption);
    static const QString stops = QStringLiteral("\"“”„()<\n|");
    for (auto it = start.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QStringList steps{m.captured(1)};
        qsizetype i = m.capturedEnd();
        QString step;
        for (; i <= text.size(); ++i) {
            const bool end = i == text.size() || stops.contains(text.at(i)) ||
                             (text.at(i) == u' ' && i + 1 < text.size() && text.at(i + 1) == u' ');
            if (end || text.at(i) == u'>') {
                steps.append(CleanCaption(step));
                step.clear();
                if (end)
                    break;
            } else {
                step += text.at(i);
            }
        }
        ways.append({int(m.capturedStart()), steps});
    }
    return ways;
}

} // namespace

class TestSpelling : public QObject
{
    Q_OBJECT

    QString srcDir() const { return QDir::cleanPath(kxtest::sourceDir() + QStringLiteral("/../../src")); }
    QString wordListFile() const { return kxtest::sourceDir() + QStringLiteral("/spelling/words.txt"); }

private slots:
    // The texts of each kind of file are found where a user reads them, and only there: a
    // sample of each kind with misspelt texts and with misspelt-looking things that are no
    // texts (statements, keys, file names, English texts, markup).
    void findsTheMisspeltWordsOfShownTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("window") << int(Kind::Windows) << "fSample.ui"
                                << QStringList{"fSample.ui:7: Lernmitelpakete", "fSample.ui:8: Tasste",
                                               "fSample.ui:10: ausgwählt.",
                                               "fSample.ui:12: Buchungssübersicht", "fSample.ui:13: Schülr"};
        QTest::newRow("source") << int(Kind::Sources) << "sample.cpp"
                                << QStringList{"sample.cpp:5: Lermittel",        "sample.cpp:7: Veruchen",
                                               "sample.cpp:9: Zwischenablabe",   "sample.cpp:11: Sendne",
                                               "sample.cpp:14: Lermittelpakete", "sample.cpp:16: dautern",
                                               "sample.cpp:17: auf auf"};
        QTest::newRow("report") << int(Kind::Reports) << "templates/Sample.fr3"
                                << QStringList{"templates/Sample.fr3:4: Leihschien",
                                               "templates/Sample.fr3:5: Schülrin",
                                               "templates/Sample.fr3:7: Unterschirft"};
        QTest::newRow("document") << int(Kind::Documents) << "templates/Sample.tbv"
                                  << QStringList{"templates/Sample.tbv:5: Lernmittelausleie",
                                                 "templates/Sample.tbv:6: Rückgabetremin"};
        QTest::newRow("list") << int(Kind::Lists) << "lists/TXT_Sample"
                              << QStringList{"lists/TXT_Sample:2: Zeitschirft",
                                             "lists/TXT_Sample:4: Brauchbr"};
    }
    void findsTheMisspeltWordsOfShownTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        const QString fixtures = kxtest::sourceDir() + QStringLiteral("/fixtures/spelling");
        QList<ShownText> texts;
        switch (Kind(kind)) {
        case Kind::Windows:
            texts = UiTexts(fixtures + u'/' + file, file);
            break;
        case Kind::Sources:
            texts = SourceTexts(fixtures + u'/' + file, file, {QStringLiteral("zugangschule")});
            break;
        case Kind::Reports:
            texts = ReportTexts(fixtures + u'/' + file, file);
            break;
        case Kind::Documents:
            texts = DocumentTexts(fixtures + u'/' + file, file);
            break;
        case Kind::Lists:
            texts = ListTexts(fixtures + u'/' + file, file);
            break;
        }
        QVERIFY2(!texts.isEmpty(), qPrintable(file));
        QString error;
        const QList<Finding> found =
            Misspelt(texts, WordList({QStringLiteral("Stopp")}), &error) + Doubled(texts);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(Report(found).split(u'\n'), expected);
    }

    // Every German text of the program is spelt right, without a word written twice.
    void shownTextsAreSpeltRight_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("windows") << int(Kind::Windows);
        QTest::newRow("sources") << int(Kind::Sources);
        QTest::newRow("report templates") << int(Kind::Reports);
        QTest::newRow("documents") << int(Kind::Documents);
        QTest::newRow("default lists") << int(Kind::Lists);
    }
    void shownTextsAreSpeltRight()
    {
        QFETCH(int, kind);
        const QList<ShownText> texts = TextsOf(Kind(kind), srcDir());
        QVERIFY2(!texts.isEmpty(), qPrintable(srcDir()));
        QString error;
        const QList<Finding> found =
            Misspelt(texts, WordList(WordListEntries(wordListFile())), &error) + Doubled(texts);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // one line each: a failure message of the test framework is cut after a few lines
        const QString report = Report(found);
        if (!report.isEmpty())
            for (const QString &l : report.split(u'\n'))
                qInfo().noquote() << l;
        QVERIFY2(found.isEmpty(),
                 "misspelt words (listed above as file:line: word): mend the text, or add a word of the "
                 "program that the German dictionary lacks to tests/base/spelling/words.txt");
    }

    // The word list holds only words that a text uses and the dictionary does not know, so
    // it hides no misspelling that the texts no longer need.
    void wordListHoldsOnlyNeededWords()
    {
        const QStringList entries = WordListEntries(wordListFile());
        QVERIFY(!entries.isEmpty());
        QStringList twice;
        QSet<QString> seen;
        for (const QString &e : entries)
            if (seen.contains(e))
                twice.append(e);
            else
                seen.insert(e);
        QVERIFY2(twice.isEmpty(), qPrintable(QStringLiteral("listed twice: ") + twice.join(u", ")));

        QString error;
        const QSet<QString> unknown = UnknownWords(seen, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList known;
        for (const QString &e : entries)
            if (!unknown.contains(e))
                known.append(e);
        QVERIFY2(known.isEmpty(), qPrintable(QStringLiteral("the dictionary knows: ") + known.join(u", ")));

        QSet<QString> used;
        const WordList list(entries);
        for (Kind k : {Kind::Windows, Kind::Sources, Kind::Reports, Kind::Documents, Kind::Lists}) {
            Misspelt(TextsOf(k, srcDir()), list, &error, &used);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        QStringList unused;
        for (const QString &e : entries)
            if (!used.contains(e))
                unused.append(e);
        QVERIFY2(unused.isEmpty(), qPrintable(QStringLiteral("no text uses: ") + unused.join(u", ")));
    }

    // A way through the main window that a text names leads to a menu item or to an item of
    // the navigation bar.
    void namedWaysLeadToMenuItems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leads");
        QTest::newRow("menu item") << "Über <i>Datei>Schule auswählen</i>  können Sie" << true;
        QTest::newRow("item of a submenu")
            << "\"Schule>Formulare anpassen>Briefe und Drucksachen bearbeiten\"" << true;
        QTest::newRow("page of the window an item opens") << "(Datei>Datensicherung>Speichern)" << true;
        QTest::newRow("navigation bar") << "Im Bereich \"Schüler>Daten>Ausleihen\"" << true;
        QTest::newRow("no such item") << "Über <i>Datei>Datenbank auswählen</i>  können Sie" << false;
        QTest::newRow("no such item of a submenu") << "(Schule>Formulare anpassen>Briefe drucken)" << false;
    }
    void namedWaysLeadToMenuItems()
    {
        QFETCH(QString, text);
        QFETCH(bool, leads);
        const MainWindowWays ways(srcDir() + QStringLiteral("/app/fmain.ui"),
                                  srcDir() + QStringLiteral("/app/fmain.cpp"));
        QVERIFY(ways.isValid());
        const auto named = WaysIn(Readable(text), ways.tops());
        QCOMPARE(named.size(), 1);
        QCOMPARE(ways.missing(named.first().second).isEmpty(), leads);
    }

    // Every way a text of the program names leads somewhere. The texts of the text-block
    // window name its own menus.
    void shownWaysLeadToMenuItems()
    {
        const MainWindowWays ways(srcDir() + QStringLiteral("/app/fmain.ui"),
                                  srcDir() + QStringLiteral("/app/fmain.cpp"));
        const MainWindowWays textBlocks =
            MainWindowWays::FromCode(srcDir() + QStringLiteral("/documents/textblocks/fTBTabelle.ui"),
                                     srcDir() + QStringLiteral("/documents/textblocks/fTBTabelle.cpp"));
        QVERIFY(ways.isValid());
        QVERIFY(textBlocks.isValid());
        QStringList wrong;
        for (Kind k : {Kind::Windows, Kind::Sources, Kind::Documents}) {
            for (const ShownText &t : TextsOf(k, srcDir())) {
                const MainWindowWays &w =
                    t.file.startsWith(QStringLiteral("documents/textblocks/")) ? textBlocks : ways;
                for (const auto &[offset, steps] : WaysIn(t.text, ways.tops()))
                    if (const QString m = w.missing(steps); !m.isEmpty())
                        wrong.append(QStringLiteral("%1:%2: %3").arg(t.file).arg(t.lineAt(offset)).arg(m));
            }
        }
        for (const QString &w : wrong)
            qInfo().noquote() << w;
        QVERIFY2(wrong.isEmpty(), "ways to nowhere (listed above)");
    }
};

QTEST_GUILESS_MAIN(TestSpelling)
#include "tst_spelling.moc"

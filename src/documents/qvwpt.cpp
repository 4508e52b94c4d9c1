#include "documents/qvwpt.h"

#include "core/dateformat.h"
#include "core/qvdate.h"
#include "documents/wp/wpformat.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

using kxwp::ObjectDisplay;
using kxwp::TextObjectInfo;

namespace {

const QString kBoxChecked = QStringLiteral("\u2611");
const QString kBoxEmpty = QStringLiteral("\u2610");
const QString kCircleChecked = QStringLiteral("\u25C9");
const QString kCircleEmpty = QStringLiteral("\u25CB");

ObjectDisplay Text(const QString &t)
{
    return ObjectDisplay{t, QString(), QColor()};
}

} // namespace

QString WPTGetRTFVariable(const kxwp::Document &doc, const QString &name)
{
    return doc.variable(name);
}

void WPTSetRTFVariable(kxwp::Document &doc, const QString &name, const QString &value)
{
    doc.setVariable(name, value);
    doc.body()->setModified(true);
}

QString WPTLoadFileAsText(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return QString();
    kxwp::Document doc;
    QString error;
    if (!kxwp::LoadDocumentFile(doc, fileName, kxwp::FileFormat::Auto, &error))
        return QString();
    return QString::fromUtf8(kxwp::SaveNative(doc));
}

bool WPTIsChecked(const TextObjectInfo &object)
{
    return object.params == u"true" || object.params == u"yes";
}

void WPTSetChecked(QTextDocument *doc, const TextObjectInfo &object, bool checked)
{
    kxwp::SetTextObjectParams(doc, object.position,
                              checked ? QStringLiteral("true") : QStringLiteral("false"));
}

ObjectDisplay WPTCheckBoxGlyph(const TextObjectInfo &object)
{
    const bool checked = object.name == u"FORMCHECKBOX" ? object.checked : WPTIsChecked(object);
    return Text(checked ? kBoxChecked : kBoxEmpty);
}

ObjectDisplay WPTAnkreuzfeldText(const TextObjectInfo &object)
{
    const bool strictlyTrue = object.params == u"true";
    QString text;
    if (object.source.contains(QStringLiteral("_QVSAKFR")))
        text = strictlyTrue ? kCircleChecked : kCircleEmpty;
    else if (object.source.contains(QStringLiteral("_QVSAKF")))
        text = strictlyTrue ? kBoxChecked : kBoxEmpty;
    else {
        const qsizetype hash = object.source.indexOf(u'#');
        const QString ticked = hash < 0 ? object.source : object.source.left(hash);
        const QString unticked = hash < 0 ? QString() : object.source.mid(hash + 1);
        text = (WPTIsChecked(object) ? ticked : unticked).trimmed();
    }
    if (text.isEmpty())
        text = QStringLiteral(" ");
    return Text(text);
}

bool WPTToggleCheckObject(QTextDocument *doc, const TextObjectInfo &object)
{
    if (object.name == u"FORMCHECKBOX") {
        kxwp::SetTextObjectChecked(doc, object.position, !object.checked);
        return true;
    }
    if (object.name == u"ANKREUZFELD" || object.name == u"CHECKBOX") {
        WPTSetChecked(doc, object, !WPTIsChecked(object));
        return true;
    }
    return false;
}

int WPTWordCount(const QString &text)
{
    static const QRegularExpression words(QStringLiteral("[\\w\\d]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    int n = 0;
    for (auto it = words.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

std::optional<ObjectDisplay> WPTTextObjectText(const TextObjectInfo &object, const TQVTextObjectContext &ctx)
{
    const QString &n = object.name;
    const QDate today = ctx.now.date();
    auto random = [&](int bound) {
        return ctx.random ? ctx.random(bound) : int(QRandomGenerator::global()->bounded(bound));
    };
    if (n == u"DATUM")
        return Text(FormatDate(QStringLiteral("d.m.yyyy"), today));
    if (n == u"DATUM_LANG" || n == u"DATELONG")
        return Text(FormatDate(QStringLiteral("d. mmmm yyyy"), today));
    if (n == u"WOCHENTAG")
        return Text(FormatDateTime(QStringLiteral("dddd"), ctx.now));
    if (n == u"ZEIT")
        return Text(FormatDateTime(QStringLiteral("hh:nn"), ctx.now));
    if (n == u"JAHR")
        return Text(FormatDate(QStringLiteral("yyyy"), today));
    if (n == u"MONAT")
        return Text(FormatDate(QStringLiteral("mmmm"), today));
    if (n == u"DATEINAME" || n == u"FILENAME")
        return Text(QFileInfo(ctx.fileName).fileName());
    if (n == u"NEXTPAGE")
        return Text(QString::number(ctx.page + 1));
    if (n == u"PAGE")
        return Text(QString::number(ctx.page));
    if (n == u"SEITENZAHL" || n == u"NUMPAGES")
        return Text(QString::number(ctx.pageCount));
    if (n == u"WORTZAHL" || n == u"WORDCOUNT")
        return Text(QString::number(ctx.wordCount));
    if (n == u"SCHULJAHR")
        return Text(SchoolYearText(QStringLiteral("/"), today));
    if (n == u"HALBJAHR")
        return Text(QString::number(SchoolHalfYear(today)));
    if (n == u"HALBJAHR12")
        return Text(SchoolHalfYear(today) == 1 ? QStringLiteral("1.") : QStringLiteral("1. und 2."));
    if (n == u"RANDOM10")
        return Text(QString::number(random(10)));
    if (n == u"RANDOM100")
        return Text(QString::number(random(100)));
    if (n == u"FORMCHECKBOX" || n == u"CHECKBOX")
        return WPTCheckBoxGlyph(object);
    if (n == u"ANKREUZFELD")
        return WPTAnkreuzfeldText(object);
    if (n == u"TEXTBLOCKAUSWAHLFELD")
        return ObjectDisplay{QStringLiteral("[TEXTBLOCK auswählen]"), QString(), QColor(255, 255, 0)};
    return std::nullopt;
}

void WPTInstallTextObjects(kxwp::Document &doc, const QString &fileName, std::function<QDateTime()> now)
{
    const kxwp::Document *d = &doc;
    doc.textObjectText = [d, fileName, now](const TextObjectInfo &object, const kxwp::ObjectContext &oc) {
        TQVTextObjectContext ctx;
        ctx.now = now ? now() : QDateTime::currentDateTime();
        ctx.fileName = fileName;
        ctx.page = oc.page;
        ctx.pageCount = oc.pageCount;
        if (object.name == u"WORTZAHL" || object.name == u"WORDCOUNT")
            ctx.wordCount = WPTWordCount(d->body()->toPlainText());
        return WPTTextObjectText(object, ctx).value_or(ObjectDisplay());
    };
    doc.invalidateLayout();
}

bool WPTInsertAuswahltext(QTextCursor &cursor, const QString &linkText, const QString &linkUrl)
{
    if (linkText.isEmpty() || linkUrl.isEmpty())
        return false;
    const QTextCharFormat before = kxwp::TypingFormat(cursor.charFormat());
    QTextCharFormat link = before;
    link.setAnchor(true);
    link.setAnchorHref(linkUrl);
    link.setForeground(QColor(0, 0, 255));
    link.setFontUnderline(true);
    cursor.insertText(linkText, link);
    cursor.setCharFormat(before);
    return true;
}

std::array<bool, 11> &WPTOptionFlags()
{
    static std::array<bool, 11> flags = {true,  false, true, false, false, false,
                                         false, true,  true, true,  true};
    return flags;
}

void ResetWPTOptionFlags()
{
    WPTOptionFlags() = {true, false, true, false, false, false, false, true, true, true, true};
}

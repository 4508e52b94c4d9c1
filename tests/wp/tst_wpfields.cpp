// Merge fields: a template merged for one row after another keeps its fields, takes texts and
// tables, honours the merge options, and keeps a field's content when its value fails; text
// objects show what the resolver says.

#include "wp/wpdocument.h"
#include "wp/wpfields.h"
#include "wp/wpformat.h"
#include "wp/wplayout.h"
#include "wp/wpunits.h"

#include <QtGui/QFontMetricsF>

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtTest/QTest>

#include <stdexcept>

using namespace kxwp;

namespace {

// Finds only top-level tables, since it reads the root frame's direct children.
QTextTable *FindTable(QTextDocument *doc)
{
    for (QTextFrame *f : doc->rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            return t;
    }
    return nullptr;
}

// Fills a rows x 2 table in a scratch document, writing "Zeile n" into column 0. It is copied out
// as a fragment before the scratch document is destroyed.
QTextDocumentFragment TableFragment(int rows)
{
    QTextDocument scratch;
    QTextCursor c(&scratch);
    QTextTable *t = c.insertTable(rows, 2);
    for (int r = 0; r < rows; ++r)
        t->cellAt(r, 0).firstCursorPosition().insertText(QStringLiteral("Zeile %1").arg(r + 1));
    return QTextDocumentFragment(&scratch);
}

// Captures the map by value, so the handler outlives its argument. Names missing from the map
// leave the value untouched.
MergeHandler Row(const QMap<QString, QString> &values)
{
    return [values](const QString &name, const QString &, MergeValue &v) {
        if (values.contains(name))
            v.setText(values.value(name));
    };
}

} // namespace

class TestWpFields : public QObject
{
    Q_OBJECT

private slots:
    void templateMergesRowAfterRowAndKeepsItsFields()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Liebe Eltern von "));
        InsertField(c, QStringLiteral("Vorname@schueler"));
        c.insertText(QStringLiteral(" "));
        InsertField(c, QStringLiteral("Name@schueler"));
        c.insertText(QStringLiteral(","));
        c.insertBlock();
        QTextTable *t = c.insertTable(1, 2);
        QTextCursor cell = t->cellAt(0, 1).firstCursorPosition();
        InsertField(cell, QStringLiteral("Klasse@schueler"));

        // The second row's values are longer or shorter than the first row's, so each merge must
        // replace the previous content whole.
        const QList<QMap<QString, QString>> rows = {
            {{QStringLiteral("Vorname@schueler"), QStringLiteral("Anna")},
             {QStringLiteral("Name@schueler"), QStringLiteral("Albers")},
             {QStringLiteral("Klasse@schueler"), QStringLiteral("5a")}},
            {{QStringLiteral("Vorname@schueler"), QStringLiteral("Benedikt Maximilian")},
             {QStringLiteral("Name@schueler"), QStringLiteral("B")},
             {QStringLiteral("Klasse@schueler"), QStringLiteral("10c")}},
        };
        for (const auto &row : rows) {
            // MergeFields returns how many fields it changed; all three change with every row.
            QCOMPARE(MergeFields(doc, Row(row)), 3);
            // The field markers stay in the text as object replacement characters; they are
            // removed to compare what the reader sees.
            QCOMPARE(doc.body()->begin().text().remove(QChar::ObjectReplacementCharacter),
                     QStringLiteral("Liebe Eltern von %1 %2,")
                         .arg(row.value(QStringLiteral("Vorname@schueler")),
                              row.value(QStringLiteral("Name@schueler"))));
            QCOMPARE(t->cellAt(0, 1).firstCursorPosition().block().text().remove(
                         QChar::ObjectReplacementCharacter),
                     row.value(QStringLiteral("Klasse@schueler")));
            // The fields survive each merge, in document order, with the table cell's field last.
            const QList<FieldRange> fields = FindFields(doc.body());
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields.at(2).name, QStringLiteral("Klasse@schueler"));
        }
    }

    // A field that is the only content of its paragraph can take a table fragment. Merging text
    // later brings back the plain paragraph.
    void fieldAloneInItsParagraphTakesATableAndThenTextAgain()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Vorher"));
        c.insertBlock();
        InsertField(c, QStringLiteral("LMListeMahnung@kornalis"));
        c.insertBlock();
        c.insertText(QStringLiteral("Nachher"));

        auto table = [](int rows) {
            return [rows](const QString &, const QString &, MergeValue &v) {
                v.setFragment(TableFragment(rows));
            };
        };
        // The three-row fragment lands in the body, while its field can still be found and the
        // paragraphs around it are untouched.
        QCOMPARE(MergeFields(doc, table(3)), 1);
        QTextTable *t = FindTable(doc.body());
        QVERIFY(t);
        QCOMPARE(t->rows(), 3);
        QCOMPARE(t->cellAt(2, 0).firstCursorPosition().block().text(), QStringLiteral("Zeile 3"));
        QCOMPARE(FindFields(doc.body()).size(), 1);
        QCOMPARE(doc.body()->begin().text(), QStringLiteral("Vorher"));
        QCOMPARE(doc.body()->lastBlock().text(), QStringLiteral("Nachher"));

        // the next row's table replaces the first one
        QCOMPARE(MergeFields(doc, table(1)), 1);
        // Replaced, not added: the body still has exactly one child frame.
        QCOMPARE(doc.body()->rootFrame()->childFrames().size(), 1);
        QCOMPARE(FindTable(doc.body())->rows(), 1);

        // and a text replaces the table: the paragraphs are as before the first merge
        QCOMPARE(
            MergeFields(doc, Row({{QStringLiteral("LMListeMahnung@kornalis"), QStringLiteral("keine")}})), 1);
        // After text is merged no frame is left, and the three paragraphs are the same as before
        // the first merge.
        QVERIFY(doc.body()->rootFrame()->childFrames().isEmpty());
        QCOMPARE(doc.body()->blockCount(), 3);
        QCOMPARE(FieldText(doc.body(), FindFields(doc.body()).first()), QStringLiteral("keine"));
    }

    void mergeOptions()
    {
        Document doc;
        QTextCursor c(doc.body());
        c.insertText(QStringLiteral("Anrede"));
        c.insertBlock();
        InsertField(c, QStringLiteral("Ortsteil@schueler"));
        c.insertBlock();
        c.insertText(QStringLiteral("["));
        InsertField(c, QStringLiteral("Ort@schueler"));
        c.insertText(QStringLiteral("]"));
        auto merge = [&](const QString &ortsteil, const QString &ort) {
            MergeFields(doc, [&](const QString &name, const QString &, MergeValue &v) {
                // Only "Ortsteil@schueler" starts with 'O' and contains "teil", so it gets the
                // first argument and "Ort@schueler" the second.
                v.setText(name.startsWith(u'O') && name.contains(QStringLiteral("teil")) ? ortsteil : ort);
                v.options = MergeOption::Trim | MergeOption::DeleteEmptyParagraph;
            });
        };
        // The handle to the second paragraph stays valid across merges because the paragraph is
        // hidden, not deleted.
        QTextBlock ortsteil = doc.body()->begin().next();
        // An empty district hides its paragraph, and the padded town is trimmed to "Celle".
        merge(QString(), QStringLiteral("  Celle "));
        QVERIFY2(!ortsteil.isVisible(), "a paragraph left with nothing but its field takes no room");
        QCOMPARE(doc.body()->lastBlock().text().remove(QChar::ObjectReplacementCharacter),
                 QStringLiteral("[Celle]"));
        // Laying out the document shows the hidden paragraph takes a height of zero.
        PageLayout layout(doc);
        QCOMPARE(doc.body()->documentLayout()->blockBoundingRect(ortsteil).height(), 0.0);

        merge(QStringLiteral("Westercelle"), QString());
        QVERIFY2(ortsteil.isVisible(), "the paragraph shows again once its field has a text");
        // The brackets are text of their own, so this paragraph keeps its place even with an empty
        // field.
        QVERIFY2(doc.body()->lastBlock().isVisible(), "brackets around an empty field keep their paragraph");
    }

    void failingValueKeepsTheOldContent()
    {
        Document doc;
        QTextCursor c(doc.body());
        InsertField(c, QStringLiteral("A@kornalis"), MergeFieldKind(), QStringLiteral("alt A"));
        InsertField(c, QStringLiteral("B@kornalis"), MergeFieldKind(), QStringLiteral("alt B"));
        // The exception for A is caught within the merge. A keeps its content, B is still merged,
        // and the count is 1.
        const int changed = MergeFields(doc, [](const QString &name, const QString &old, MergeValue &v) {
            if (name == u"A@kornalis")
                throw std::runtime_error("Datenbankfehler");
            v.setText(old + QStringLiteral(" neu"));
        });
        QCOMPARE(changed, 1);
        const QList<FieldRange> f = FindFields(doc.body());
        QCOMPARE(FieldText(doc.body(), f.at(0)), QStringLiteral("alt A"));
        QCOMPARE(FieldText(doc.body(), f.at(1)), QStringLiteral("alt B neu"));
    }

    void mergedLinesStayInTheirParagraph()
    {
        Document doc;
        QTextCursor c(doc.body());
        InsertField(c, QStringLiteral("Anschrift@schueler"));
        // The CRLF and LF line ends become line breaks inside the one paragraph, which FieldText
        // reports as '\n'.
        MergeFields(doc, Row({{QStringLiteral("Anschrift@schueler"),
                               QStringLiteral("Familie Albers\r\nAm Markt 1\n29221 Celle")}}));
        QCOMPARE(doc.body()->blockCount(), 1);
        QCOMPARE(FieldText(doc.body(), FindFields(doc.body()).first()),
                 QStringLiteral("Familie Albers\nAm Markt 1\n29221 Celle"));
    }

    void fieldsInHeadersAndFootersAreMergedToo()
    {
        Document doc;
        QTextCursor h(doc.ensurePart(Part::FirstHeader));
        InsertField(h, QStringLiteral("Schulname1@schule"));
        QTextCursor f(doc.ensurePart(Part::Footer));
        InsertField(f, QStringLiteral("Ort@schule"));
        // The count covers fields in every part, here one in the first header and one in the
        // footer.
        QCOMPARE(MergeFields(doc, Row({{QStringLiteral("Schulname1@schule"), QStringLiteral("Musterschule")},
                                       {QStringLiteral("Ort@schule"), QStringLiteral("Musterstadt")}})),
                 2);
        QCOMPARE(doc.part(Part::FirstHeader)->toPlainText().remove(QChar::ObjectReplacementCharacter),
                 QStringLiteral("Musterschule"));
        QCOMPARE(doc.part(Part::Footer)->toPlainText().remove(QChar::ObjectReplacementCharacter),
                 QStringLiteral("Musterstadt"));
    }

    void unmatchedMarkersBelongToNoField()
    {
        Document doc;
        QTextCursor c(doc.body());
        InsertField(c, QStringLiteral("X@schueler"), MergeFieldKind(), QStringLiteral("x"));
        InsertField(c, QStringLiteral("Y@schueler"), MergeFieldKind(), QStringLiteral("y"));
        // the user deleted the first field's end marker and the second one's start marker
        const QList<FieldRange> before = FindFields(doc.body());
        // The later position is deleted first, so the earlier position in the list still points at
        // the right character.
        QTextCursor del(doc.body());
        del.setPosition(before.at(1).start);
        del.deleteChar();
        del.setPosition(before.at(0).end);
        del.deleteChar();
        const QList<FieldRange> after = FindFields(doc.body());
        // X's start marker now pairs with Y's end marker, giving one field X whose content runs
        // through both texts, "xy".
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().name, QStringLiteral("X@schueler"));
        QCOMPARE(FieldText(doc.body(), after.first()), QStringLiteral("xy"));
    }

    void textObjectsShowTheResolversText()
    {
        Document doc;
        QTextCursor c(doc.body());
        InsertTextObject(c, QStringLiteral("SEITENZAHL"));
        int asked = 0;
        // The resolver is called while the layout runs and receives the page count in its context.
        doc.textObjectText = [&](const TextObjectInfo &o, const ObjectContext &ctx) {
            ++asked;
            return ObjectDisplay{o.name == u"SEITENZAHL" ? QStringLiteral("%1 Seite(n)").arg(ctx.pageCount)
                                                         : QString(),
                                 QString(), QColor()};
        };
        // Drops the old layout so the next one asks the newly set resolver.
        doc.invalidateLayout();
        PageLayout layout(doc);
        QVERIFY(asked > 0);
        // A one-page document, so pageCount is 1 and the plain text is the resolver's text.
        QCOMPARE(DocumentPlainText(doc), QStringLiteral("1 Seite(n)"));
        const QTextBlock b = doc.body()->begin();
        // The font is measured on the layout device, so its width is in the same units as the
        // laid-out line.
        const QFontMetricsF m(QFont(doc.body()->defaultFont(), &LayoutDevice()), &LayoutDevice());
        // Wider than "1 Seite": the object takes the room of its whole displayed text, not of one
        // character.
        QVERIFY2(b.layout()->lineAt(0).naturalTextWidth() > m.horizontalAdvance(QStringLiteral("1 Seite")),
                 "the object takes the room of its text");
    }
};

QTEST_MAIN(TestWpFields)
#include "tst_wpfields.moc"

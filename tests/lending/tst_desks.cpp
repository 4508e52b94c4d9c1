// The lending and return desks on a real school opened by the data module: the number rules of
// both desks, the lending desk's pupil and copy flow (scanner on and off, pupil card in the copy
// field, codes of another school, every refusal with its text and sound, "+", undo, the lent
// list with overdue marks and sums, the name search without leavers), the return desk's
// condition, damage, loss and maximum-lendings questions with their notes, a read-only school,
// and the key flow through the real windows.

#include "domain/data.h"
#include "domain/workconnection.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "domain/qvkornalis.h"
#include "domain/qvprog.h"
#include "lending/ausleihedesk.h"
#include "lending/deskinput.h"
#include "lending/deskwidgets.h"
#include "lending/fAusleihe.h"
#include "lending/fRueckgabe.h"
#include "lending/rueckgabedesk.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QDir>
#include <QtCore/QMap>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QPaintEvent>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>

using namespace kx::db;
using kxdmtest::Globals;

namespace {

// Name of the one school that initTestCase opens through the data module. Every test function
// books in this same database, so rows added by earlier functions stay; each test adds its own
// pupils and copies and checks only those IDs.
const QString kSchool = QStringLiteral("Ausleihtheke");

// Every helper and every row insert goes through the data module's connection. It is usable only
// between the open in initTestCase and the DBClose in cleanupTestCase.
FbConnection &db()
{
    return dmData->DataBase();
}

// Returns the first value of a query with named parameters, for example a copy's Status. The
// status, titleLent and scalar checks all read through it, so they see what the data module's
// connection sees.
QVariant value(const QString &sql, const QVariantMap &params = {})
{
    return db().selectValue(sql, params);
}

// What the desks showed through the user prompts while this lives: "heading|kind|sound" per
// message, the messages' texts, the sounds played.
struct Shown
{
    // The recorder the desks report to while a Shown lives. Tests also drive it directly:
    // choose(1) sets the answer for the next question a desk asks, and clear() forgets what was
    // recorded so far.
    kxtest::RecordingPrompts prompts;

    // One entry per message in the order shown, joined as heading, kind and sound. For example, an
    // unknown copy number gives "Ungültige Nummer|I|error", which is exactly what
    // refusalsShowTheirTexts compares.
    QStringList messages() const
    {
        QStringList out;
        for (const kxtest::Shown &s : prompts.shown())
            out << s.heading + u'|' + s.kind + u'|' + s.sound;
        return out;
    }
    // Same order as messages(), so texts().first() is the text of messages().first(). Tests search
    // it for a fragment rather than comparing it whole.
    QStringList texts() const
    {
        QStringList out;
        for (const kxtest::Shown &s : prompts.shown())
            out << s.text;
        return out;
    }
    // Sounds are recorded apart from messages: a successful scan booking plays "signal" while
    // messages() stays empty.
    QStringList sounds() const { return prompts.sounds(); }
};

// The widgets of a desk window by their names.
// Counts the paint events a widget receives.
struct PaintCount : QObject
{
    // Installs itself as an event filter on the watched widget. Both counters only grow until a
    // test resets them right before the event it wants to measure.
    explicit PaintCount(QWidget *w) { w->installEventFilter(this); }
    // Number of paint events seen. aScanPaintsTheListOnce sets it to zero just before Enter, so
    // only paints caused by that booking are counted.
    int count = 0;
    // Union of every region painted since the last reset. Its bounding rectangle tells whether a
    // scroll bar was repainted only around its slider or over most of its height.
    QRegion painted;
    // Returns false, so the widget still receives and handles the paint event; the filter only
    // observes.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++count;
            // The cast to QPaintEvent relies on the type check above; region() is the part of the
            // widget this paint covers.
            painted += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }
};

// A title that wraps in a desk's title line, and a sum line.
const QString kLongTitle =
    QStringLiteral("Mathematik Neue Wege 7 – Arbeitsheft mit Lösungen, Ausgabe Baden-Württemberg");
// A one-line text that deskLabelsGiveAPlainLabelsSizes and
// deskLabelsLookLikePlainLabelsOnTheScreen swap in and out with kLongTitle, so a label shows a
// text again that it has shown before.
const QString kSumText = QStringLiteral("3 Lernmittel ausgeliehen: 24,50 €");

// A widget's pixels as its window shows them (what was painted there last), not painted anew.
QImage OnScreen(QWidget *w)
{
    // The grab is taken from the window at the widget's offset, so it returns the pixels the
    // window already holds, not a fresh paint. Comparing it with QWidget::grab() therefore exposes
    // stale pixels left after a partial repaint.
    QWidget *window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    // Both sides of every comparison are converted to Format_RGB32. The pixel data then has the
    // same layout whichever format the screen grab or the widget grab produced.
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where a widget shows something in its window: a label its text's lines (placed by its
// alignment inside its contents), any other widget its whole rectangle.
QRect ShownRect(QWidget *w, QWidget *window)
{
    // Starts from the whole widget, which is the answer for non-labels and for empty labels.
    QRect r = w->rect();
    if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) {
        const QRect contents = l->contentsRect();
        // A wrapped label's heightForWidth includes its frame and margins, so that difference
        // (height minus contents height) is subtracted. An unwrapped label gets one font height
        // per line; for "a\r\nb", one '\n' gives two lines.
        const int height = l->wordWrap() ? l->heightForWidth(contents.width()) - (l->height() - contents.height())
                                         : l->fontMetrics().height() * int(l->text().count(u'\n') + 1);
        // The text height is clamped to the contents. alignedRect then places the text block
        // inside the contents according to the label's alignment, so a top-aligned label reports
        // its text at the top rather than its full box.
        r = QStyle::alignedRect(l->layoutDirection(), l->alignment(), QSize(contents.width(), qMin(height, contents.height())),
                                contents);
    }
    // Moved into window coordinates, so rectangles of widgets with different parents can be
    // compared top to bottom.
    return r.translated(w->mapTo(window, QPoint(0, 0)));
}

// Looks up a desk window's children by object name. A name the window lacks leaves that pointer
// null. The tests click btClose to close the lending window and btnClose to close the return
// window; eZustand is used only on the return window.
struct DeskUi
{
    // Each lookup searches all descendants of w. It is done once per lambda, after the window has
    // been built and shown.
    explicit DeskUi(QWidget *w)
        : edBenutzerNr(w->findChild<QLineEdit *>(QStringLiteral("edBenutzerNr"))),
          edBuchNr(w->findChild<QLineEdit *>(QStringLiteral("edBuchNr"))),
          pnAusleihe(w->findChild<QWidget *>(QStringLiteral("pnAusleihe"))),
          btAusleihen(w->findChild<QPushButton *>(QStringLiteral("btAusleihen"))),
          btRueckgabe(w->findChild<QPushButton *>(QStringLiteral("btRueckgabe"))),
          btLeihvertrag(w->findChild<QPushButton *>(QStringLiteral("btLeihvertrag"))),
          btClose(w->findChild<QPushButton *>(QStringLiteral("btClose"))),
          btnClose(w->findChild<QPushButton *>(QStringLiteral("btnClose"))),
          lbOK(w->findChild<QLabel *>(QStringLiteral("lbOK"))),
          lbHinweis(w->findChild<QLabel *>(QStringLiteral("lbHinweis"))),
          sgDaten(w->findChild<QTableWidget *>(QStringLiteral("sgDaten"))),
          eZustand(w->findChild<QComboBox *>(QStringLiteral("eZustand")))
    {
    }
    QLineEdit *edBenutzerNr, *edBuchNr;
    QWidget *pnAusleihe;
    QPushButton *btAusleihen, *btRueckgabe, *btLeihvertrag, *btClose, *btnClose;
    QLabel *lbOK, *lbHinweis;
    QTableWidget *sgDaten;
    QComboBox *eZustand;
};

} // namespace

// Runs the lending and return desks, both the desk classes alone and the real windows, against one
// local school. initTestCase opens it once, init resets the shared parameters before every
// function and data row, and cleanupTestCase closes it.
class TestDesks : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // The lending parameters that LendingParams points at for the whole run. Tests change fields
    // such as the scanner switch or the school's code, and init sets them back.
    TQVKornalis m_params;
    // ID of the "Mathematik 7" title that addCopy always uses: group M7, lent for one year, price
    // 24.5, fee 8. The expected sum texts are computed from these numbers.
    int m_title = 0;

    // Every pupil has the first name Lena and, by default, class 7b. The extra columns in `more`
    // are set last, so they can also replace those two.
    int addPupil(const QString &name, const QString &klasse = QStringLiteral("7b"),
                 const QVariantMap &more = {})
    {
        return kxrows::pupil(name).set({"Vorname", "Klasse"}, {"Lena", klasse}).set(more).insert(db());
    }
    // Makes a copy of m_title. A lending date of 2024-09-02 is set only when a pupil is given, and
    // with the title's one-year lending period that makes every copy lent this way overdue today.
    // A null pupil stores no borrower.
    int addCopy(const QString &status = QStringLiteral("V"), const QVariant &pupil = QVariant(),
                int lendings = 0, const QString &snr = QString())
    {
        return kxrows::copy(m_title, status)
            .set({"BenutzerID", "ANZ_Ausleihen", "SNR1", "Ausleihdatum"},
                 {pupil, lendings, snr, pupil.isValid() ? QVariant(QDate(2024, 9, 2)) : QVariant()})
            .insert(db());
    }
    // A field of the row as the open shared table shows it.
    static QString shownField(FbTable *table, int id, const QString &field)
    {
        // locateKey moves the open shared table onto the row. If the table does not hold the row,
        // the returned marker makes the comparison fail with a readable value instead of a field
        // of some other row.
        return table->locateKey(id) ? table->field(field).asString() : QStringLiteral("<nicht gezeigt>");
    }
    QString titleLent()
    {
        // The title's lent counter as the database holds it. It is compared with the counter the
        // open table shows after each desk booking.
        return value(QStringLiteral("SELECT ANZ_Ausleihe FROM Titel WHERE ID=:id"), {{QStringLiteral("id"), m_title}})
            .toString();
    }
    QString status(int copy)
    {
        // The copy's Status column as text. The tests use V (available), L (lent) and A (retired);
        // a NULL status reads as an empty string.
        return value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:id"),
                     {{QStringLiteral("id"), copy}})
            .toString();
    }

private slots:
    // Globals has to exist and be valid before the school is opened. LendingParams is set before
    // any desk is created, and the title is inserted once for all test functions.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        LendingParams = &m_params;
        QVERIFY(Globals::openLocal(kSchool));
        m_title = kxrows::title(QStringLiteral("Mathematik 7"))
                      .set({"Systematikgruppe", "Leihdauer", "Kaufpreis", "Verleihpreis"}, {"M7", 1, "24.5", 8})
                      .insert(db());
    }
    // Closes the school before Globals is destroyed and clears the pointer to m_params, so nothing
    // keeps pointing at this object's parameters.
    void cleanupTestCase()
    {
        dmData->DBClose();
        LendingParams = nullptr;
        m_g.reset();
    }
    // Runs before every test function and every data row. Tests change the school code, the
    // scanner switch, the read-only flag and the return desk's remembered choices; resetting them
    // here keeps one function's settings out of the next.
    void init()
    {
        m_params.KennungSchule = 0;
        m_params.MaxAusleihen = 3;
        m_params.BarcodescannerVerwenden = true;
        m_params.LMAEntgeltverwaltungAUS = false;
        // Conditions as "code=name". The return desk opens on the first entry unless it remembers
        // another, and its note ends with the code letter of the chosen condition.
        m_params.LMZustaende = {QStringLiteral("N=Neu"), QStringLiteral("B=Brauchbar"),
                                QStringLiteral("S=Schaden"), QStringLiteral("V=Verlust")};
        ProgEnv->ReadOnly = false;
        ProgEnv->LMNrSuchFeld = 0;
        TQVRueckgabeDesk::resetRemembered();
    }

    // Expected readings of scanned or typed numbers. With school 0, "4-07-000123" is a copy label
    // for copy 123. With school 7, "407000123" is our own copy 123, while "408000123" is another
    // school's code and keeps its whole number.
    void deskCodes_data()
    {
        QTest::addColumn<int>("school");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::newRow("pupil card, any school") << 0 << "312000045" << int(DeskCode::Pupil) << 45;
        QTest::newRow("copy label, any school") << 0 << "4-07-000123" << int(DeskCode::Copy) << 123;
        QTest::newRow("copy label of our school") << 7 << "407000123" << int(DeskCode::Copy) << 123;
        QTest::newRow("copy label of another school")
            << 7 << "408000123" << int(DeskCode::OtherCode) << 408000123;
        // A leading 5 is read as another code, not as a pupil card or copy label, and keeps the
        // whole number 512000045.
        QTest::newRow("other kind digit") << 0 << "512000045" << int(DeskCode::OtherCode) << 512000045;
        QTest::newRow("scanner marks stripped") << 0 << " *17+ " << int(DeskCode::Number) << 17;
        QTest::newRow("empty reads no number") << 0 << " - " << int(DeskCode::None) << -1;
        QTest::newRow("letters") << 0 << "12a" << int(DeskCode::None) << -1;
        // 22 characters, of which only the first 20 are read: "00000000000000000042" gives 42 and
        // drops the trailing "99".
        QTest::newRow("first 20 characters only")
            << 0 << "0000000000000000004299" << int(DeskCode::Number) << 42;
        // Eleven nines exceed what an int holds (2147483647), so the text reads as no number with
        // -1.
        QTest::newRow("too large") << 0 << "99999999999" << int(DeskCode::None) << -1;
    }
    // The school's code is set from the row because init has reset it to 0; ReadDeskCode takes the
    // parameters as an argument.
    void deskCodes()
    {
        QFETCH(int, school);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, number);
        m_params.KennungSchule = school;
        const DeskCode c = ReadDeskCode(text, m_params);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.number, number);
    }

    // A pupil with package 7, languages "E F" and a payment of 50, and one available copy. The
    // desk starts empty, loads the pupil from a card, then books the copy from its barcode at
    // once.
    void lendingDeskLoadsThePupilAndBooksWithTheScanner()
    {
        const int pupil = addPupil(QStringLiteral("Berger"), QStringLiteral("7b"),
                                   {{QStringLiteral("Lernmittelpaket"), 7},
                                    {QStringLiteral("Fremdsprachen"), QStringLiteral("E F")},
                                    {QStringLiteral("LMA_Zahlbetrag"), 50}});
        const int copy = addCopy();
        TQVAusleiheDesk d;
        Shown shown;
        // Opening with -1 means no pupil yet; the pupil line shows the prompt.
        d.open(-1);
        QCOMPARE(d.lbBenutzer, TQVAusleiheDesk::PupilPrompt());
        // The card text pads the ID to six digits. Pupil 45 would give "3 00 000045", and after
        // Enter the field shows the plain ID.
        d.edBenutzerNr = QStringLiteral("3 00 %1").arg(pupil, 6, 10, QChar(u'0')); // the pupil card
        d.pupilKey();
        d.pupilEnter();
        QCOMPARE(d.pupilID, pupil);
        QCOMPARE(d.edBenutzerNr, QString::number(pupil));
        // The lines are joined with \r\n: name and class, then the package (LMP) and the languages
        // (FS) taken from the extra columns.
        QCOMPARE(d.lbBenutzer, QStringLiteral("Berger, Lena  7b\r\nLMP: 7\r\nFS:  E F"));
        QCOMPARE(d.lbBezahlt, QStringLiteral("NB!"));
        QVERIFY(d.pnAusleihe && d.imLMP);
        QCOMPARE(d.focus, TQVAusleiheDesk::Field::Copy);
        QCOMPARE(d.lbSummeAusleihe, QStringLiteral("keine Lernmittel ausgeliehen"));

        // copyKey comes before the number is set, as when a key arrives in the copy field, and
        // only then copyEnter. With the scanner on, that Enter books directly.
        d.copyKey();
        d.edBuchNr = LendingParams->LMIDToBarcodeStr(copy);
        d.copyEnter();
        QVERIFY(d.lastBooking.booked());
        QVERIFY(d.lbOK);
        QVERIFY(d.edBuchNr.isEmpty());
        // A successful scan booking only plays a sound; no message is shown.
        QCOMPARE(shown.sounds(), QStringList{QStringLiteral("signal")});
        QVERIFY(shown.messages().isEmpty());
        QCOMPARE(status(copy), QStringLiteral("L"));
        QCOMPARE(d.rows.size(), 1);
        QCOMPARE(d.rows.at(0).lmNr, QString::number(copy));
        QCOMPARE(d.rows.at(0).kennung, QStringLiteral("M7"));
        QCOMPARE(d.rows.at(0).az, QStringLiteral("1"));
        QCOMPARE(d.rows.at(0).leihdauer, QStringLiteral("1  Jahr"));
        QVERIFY(!d.rows.at(0).overdue);
        // The price is the title's 24,50. The fee is the title's 8 taken at the pupil's 50 percent
        // payment, which gives 4,00, and the text marks the rate as Z50%.
        QCOMPARE(d.lbSummeAusleihe,
                 QStringLiteral("Summe Kaufpreis: 24,50 €       Summe Leihgebühr: 4,00 €  (Z50%)"));
        QVERIFY(d.btAusleiheRueckgaengig);
    }

    // With the scanner off, Enter in the copy field only loads the copy and enables the lend
    // button. Space books it with the return date typed into eGRDatum.
    void scannerOffLoadsOnEnterAndBooksWithSpace()
    {
        m_params.BarcodescannerVerwenden = false;
        const int pupil = addPupil(QStringLiteral("Conrad"));
        const int copy = addCopy();
        TQVAusleiheDesk d;
        Shown shown;
        d.open(pupil);
        d.eGRDatum = QStringLiteral("15.07.2027");
        d.edBuchNr = QString::number(copy);
        d.copyEnter();
        // The copy is loaded but not yet booked: the status stays V until space().
        QVERIFY(d.btAusleihenEnabled);
        QCOMPARE(d.lbTitle, QStringLiteral("M7  Mathematik 7"));
        QCOMPARE(status(copy), QStringLiteral("V"));
        d.space();
        QCOMPARE(status(copy), QStringLiteral("L"));
        // The typed return date is stored in GRDatum and shown as the row's lending period instead
        // of "1  Jahr".
        QCOMPARE(
            value(QStringLiteral("SELECT GRDatum FROM Bestand WHERE ID=:id"), {{QStringLiteral("id"), copy}})
                .toDate(),
            QDate(2027, 7, 15));
        QCOMPARE(d.rows.at(0).leihdauer, QStringLiteral("15.07.2027"));
        QVERIFY(!d.btAusleihenEnabled);
        // The first booking raised the lending count from 0 to 1. A second Space finds no copy
        // loaded, so the count stays 1.
        d.space(); // nothing loaded any more: nothing booked twice
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Ausleihen FROM Bestand WHERE ID=:id"),
                       {{QStringLiteral("id"), copy}})
                     .toInt(),
                 1);
    }

    // "LENT" and "RETIRED" are placeholders that the test replaces with the IDs of copies it
    // creates. The expected message is heading|kind|sound, and textPart is a fragment of the
    // message's text.
    void refusalsShowTheirTexts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("textPart");
        QTest::newRow("unknown number") << "999999"
                                        << "Ungültige Nummer|I|error"
                                        << "Bitte anderes Exemplar auswählen.";
        QTest::newRow("copy label of another school") << "408000001"
                                                      << "Ungültige Nummer|I|error"
                                                      << "gibt es nicht";
        QTest::newRow("lent copy") << "LENT"
                                   << "Lernmittel bereits ausgeliehen|W|signal"
                                   << "<B>Adler, Lena 7b SID";
        QTest::newRow("retired copy") << "RETIRED"
                                      << "Lernmittel ausgemustert|W|signal"
                                      << "Bitte anderes Lernmittelexemplar wählen.";
    }
    // KennungSchule is set to 7 here, so "408000001" is another school's label. Adler holds the
    // lent copy, which is why the refusal names "Adler, Lena 7b SID".
    void refusalsShowTheirTexts()
    {
        QFETCH(QString, input);
        QFETCH(QString, message);
        QFETCH(QString, textPart);
        m_params.KennungSchule = 7;
        const int holder = addPupil(QStringLiteral("Adler"));
        const int pupil = addPupil(QStringLiteral("Dietz"));
        const int lent = addCopy(QStringLiteral("L"), holder, 1);
        const int retired = addCopy(QStringLiteral("A"));
        TQVAusleiheDesk d;
        Shown shown;
        d.open(pupil);
        // Turns the placeholders into the copies' real IDs; any other input is used as typed.
        d.edBuchNr = input == QLatin1String("LENT")      ? QString::number(lent)
                     : input == QLatin1String("RETIRED") ? QString::number(retired)
                                                         : input;
        d.copyEnter();
        QCOMPARE(shown.messages(), QStringList{message});
        QVERIFY2(shown.texts().first().contains(textPart), qPrintable(shown.texts().first()));
        // A refusal books nothing: the pupil's list stays empty and both copies keep their
        // statuses.
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(status(lent), QStringLiteral("L"));
        QCOMPARE(status(retired), QStringLiteral("A"));
    }

    // A copy without a status (a row of an older program or an import) is neither lent nor
    // retired: the desk lends it like an available one.
    void copyWithoutStatusIsLent()
    {
        // The copy is made with a null QString status. The check below confirms that this reaches
        // the database as NULL and not as an empty string.
        const int pupil = addPupil(QStringLiteral("Gerber"));
        const int copy = addCopy(QString());
        QVERIFY(value(QStringLiteral("SELECT Status FROM Bestand WHERE ID=:id"), {{QStringLiteral("id"), copy}})
                    .isNull());
        TQVAusleiheDesk d;
        Shown shown;
        d.open(pupil);
        d.copyKey();
        d.edBuchNr = LendingParams->LMIDToBarcodeStr(copy);
        d.copyEnter();
        QVERIFY2(shown.messages().isEmpty(), qPrintable(shown.texts().join(u'\n')));
        QVERIFY(d.lastBooking.booked());
        QCOMPARE(status(copy), QStringLiteral("L"));
        QCOMPARE(d.rows.size(), 1);
        QCOMPARE(d.rows.at(0).lmNr, QString::number(copy));
    }

    // A pupil card scanned into the copy field loads that pupil instead of being treated as a copy
    // number, without a message.
    void pupilCardInTheCopyFieldSwitchesThePupil()
    {
        const int first = addPupil(QStringLiteral("Ebert"));
        const int second = addPupil(QStringLiteral("Fuchs"));
        TQVAusleiheDesk d;
        Shown shown;
        d.open(first);
        d.edBuchNr = LendingParams->SchuelerIDToBarcodeStr(second);
        d.copyEnter();
        QCOMPARE(d.pupilID, second);
        QVERIFY(shown.messages().isEmpty());
        // A negative copyID in the last booking means no booking was attempted.
        QVERIFY(d.lastBooking.copyID < 0); // nothing booked
        // "+" leaves the desk without a pupil, ready for the next
        d.plusKey();
        // After "+", no pupil is loaded, the lending panel is hidden and the focus is back in the
        // pupil field.
        QCOMPARE(d.pupilID, -1);
        QVERIFY(!d.pnAusleihe);
        QCOMPARE(d.focus, TQVAusleiheDesk::Field::Pupil);
    }

    // The copy starts with two lendings, so booking raises the count to three and the undo must
    // bring it back to two, besides freeing the copy.
    void undoMarksTheRowAndFreesTheCopy()
    {
        const int pupil = addPupil(QStringLiteral("Graf"));
        const int copy = addCopy(QStringLiteral("V"), QVariant(), 2);
        TQVAusleiheDesk d;
        Shown shown;
        d.open(pupil);
        d.edBuchNr = QString::number(copy);
        d.copyEnter();
        QCOMPARE(status(copy), QStringLiteral("L"));
        shown.prompts.clear();
        // The answer is set before UndoAusleihe because the question is asked inside that call; 1
        // chooses the undo.
        shown.prompts.choose(1); // "Ausleihe Rückgängig"
        d.UndoAusleihe(0);
        QCOMPARE(shown.prompts.kinds(), QStringList{QStringLiteral("Q")});
        QCOMPARE(shown.prompts.shown().at(0).heading, QStringLiteral("Ausleihvorgang rückgängig machen"));
        QVERIFY(shown.prompts.shown().at(0).text.contains(
            QStringLiteral("Das Lernmittel erhält danach wieder den Status \"V\" (Verfügbar).")));
        // An undone row stays in the list, marked with "--" in its number and title instead of
        // being removed.
        QCOMPARE(d.rows.at(0).lmNr, QStringLiteral("--"));
        QCOMPARE(d.rows.at(0).titel, QStringLiteral("--"));
        QCOMPARE(status(copy), QStringLiteral("V"));
        QCOMPARE(value(QStringLiteral("SELECT ANZ_Ausleihen FROM Bestand WHERE ID=:id"),
                       {{QStringLiteral("id"), copy}})
                     .toInt(),
                 2);
        // a marked row is ignored
        shown.prompts.clear();
        d.UndoAusleihe(0);
        // Undoing a row already marked asks nothing, so the prompt record stays empty.
        QVERIFY(shown.prompts.shown().isEmpty());
    }

    // After an undo the sum line counts what the list shows, through the window as the user
    // undoes: the undone copy's price and fee come off at once (the list is not read again), the
    // line reads as a desk opened now shows it, and with every copy undone nothing is counted.
    void undoTakesTheCopyOffTheSums()
    {
        // The kept copy is Mathematik 7 (24,50, fee 8) and the scanned one Englisch 7 (18,95, fee
        // 6), both at a 50 percent payment. Together: 43,45 and (8+6)/2 = 7,00. Without the
        // English copy: 24,50 and 4,00. Without both: nothing lent.
        const int pupil = addPupil(QStringLiteral("Sommer"), QStringLiteral("7b"),
                                   {{QStringLiteral("LMA_Zahlbetrag"), 50}});
        const int english =
            kxrows::title(QStringLiteral("Englisch 7"))
                .set({"Systematikgruppe", "Leihdauer", "Kaufpreis", "Verleihpreis"}, {"E7", 1, "18.95", 6})
                .insert(db());
        const int kept = addCopy(QStringLiteral("L"), pupil, 1);
        const int scanned = kxrows::copy(english, QStringLiteral("V")).insert(db());
        // The copy inserted later has the higher ID, and the check below relies on it being row 1,
        // the last row, so undoing row 1 takes off the English copy.
        QVERIFY(kept < scanned); // the scanned copy is the list's last row
        // Expected amounts are parsed with the same Money parser, so LentSumText formats them
        // exactly as the desk does.
        const auto money = [](const char *text) { return *Money::parse(QString::fromUtf8(text)); };
        m_params.BarcodescannerVerwenden = true;
        TfrmAusleihe w;
        Shown shown;
        QStringList sums;
        QString opened;
        // A zero-delay timer runs the steps once execute has started the dialog's loop. The scope
        // guard rejects the dialog if a check returns early, so execute returns instead of waiting
        // for input. dismiss() before the Close click lets the normal close be the one checked.
        QTimer::singleShot(0, &w, [&] {
            auto closing = qScopeGuard([&] { w.reject(); });
            const DeskUi ui(&w);
            auto *sum = w.findChild<QLabel *>(QStringLiteral("lbSummeAusleihe"));
            auto *undo = w.findChild<QPushButton *>(QStringLiteral("btAusleiheRueckgaengig"));
            QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(scanned));
            QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
            QVERIFY(w.desk().lastBooking.booked());
            QCOMPARE(ui.sgDaten->rowCount(), 2);
            sums << sum->text();
            // Row 1 first, then row 0. Clicking the title cell selects the row that the undo
            // button then acts on.
            for (const int row : {1, 0}) {
                QTest::mouseClick(ui.sgDaten->viewport(), Qt::LeftButton, {},
                                  ui.sgDaten->visualItemRect(ui.sgDaten->item(row, 2)).center());
                shown.prompts.choose(1); // "Ausleihe Rückgängig"
                QTest::mouseClick(undo, Qt::LeftButton);
                QCOMPARE(ui.sgDaten->item(row, 0)->text(), QStringLiteral("--"));
                sums << sum->text();
                if (row == 1) {
                    // A desk opened fresh after the first undo supplies the sum text that reading
                    // the list anew gives; the window's updated text must equal it.
                    TQVAusleiheDesk now; // a desk opened now for the pupil
                    now.open(pupil);
                    opened = now.lbSummeAusleihe;
                    now.close();
                }
            }
            closing.dismiss();
            QTest::mouseClick(ui.btClose, Qt::LeftButton);
        });
        QVERIFY(w.execute(-1));
        QCOMPARE(sums, (QStringList{LentSumText(money("43,45"), money("7,00"), 50),
                                    LentSumText(money("24,50"), money("4,00"), 50),
                                    QStringLiteral("keine Lernmittel ausgeliehen")}));
        QCOMPARE(sums.at(1), opened);
        // Both undos freed their copies, so each status is V.
        QCOMPARE(status(kept) + status(scanned), QStringLiteral("VV"));
    }

    // A booking puts its row into the list at its place and the sums follow, as if the whole list
    // had been read again; a copy undone before leaves the list. The window shows the same rows.
    void bookedRowsJoinTheListAtTheirPlace()
    {
        // The copies are inserted in this order. The expected list orders rows by copy ID, so
        // first, second and third interleave with the two already lent (lentBefore, last).
        const int pupil = addPupil(QStringLiteral("Kuhn"), QStringLiteral("7b"), {{QStringLiteral("LMA_Zahlbetrag"), 50}});
        const int first = addCopy();
        const int lentBefore = addCopy(QStringLiteral("L"), pupil, 1);
        const int second = addCopy();
        const int third = addCopy();
        const int last = addCopy(QStringLiteral("L"), pupil, 1);
        m_params.BarcodescannerVerwenden = true;
        const auto gridRows = [](QTableWidget *grid) {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < grid->columnCount(); ++c)
                    cells << (grid->item(r, c) ? grid->item(r, c)->text() : QStringLiteral("<leer>"));
                out << cells.join(u'|');
            }
            return out;
        };
        // One string per desk row in the grid's column order, so the grid and the desk's own rows
        // can be compared as lists.
        const auto deskRows = [](const TQVAusleiheDesk &d) {
            QStringList out;
            for (const TQVLentRow &r : d.rows)
                out << QStringList{r.lmNr, r.kennung, r.titel, r.az, r.ausleihe, r.leihdauer}.join(u'|');
            return out;
        };
        TfrmAusleihe w;
        Shown shown;
        QTimer::singleShot(0, &w, [&] {
            auto closing = qScopeGuard([&] { w.reject(); });
            const DeskUi ui(&w);
            TQVAusleiheDesk &d = w.desk();
            QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            QCOMPARE(d.rows.size(), 2);
            const QString sumOfTwo = d.lbSummeAusleihe;
            // second is booked before first, so the later booking has to go in ahead of rows
            // already shown rather than at the end.
            for (const int copy : {second, first}) {
                QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(copy));
                QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
                QVERIFY(d.lastBooking.booked());
            }
            QList<int> ids;
            for (const TQVLentRow &r : d.rows)
                ids << r.copyID;
            QCOMPARE(ids, (QList<int>{first, lentBefore, second, last}));
            QCOMPARE(gridRows(ui.sgDaten), deskRows(d));
            // The sums must change when two copies join the list.
            QVERIFY(d.lbSummeAusleihe != sumOfTwo);
            const QString booked = d.lbSummeAusleihe;

            // the undone copy leaves the list with the next booking; the sums are those of the
            // list read anew
            shown.prompts.choose(1);
            // Undoes the second copy by its position in the list. The marked row stays in the list
            // until the next booking, when it leaves.
            d.UndoAusleihe(int(ids.indexOf(second)));
            QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(third));
            QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
            QVERIFY(d.lastBooking.booked());
            ids.clear();
            for (const TQVLentRow &r : d.rows)
                ids << r.copyID;
            QCOMPARE(ids, (QList<int>{first, lentBefore, third, last}));
            // third replaces the undone second, both of the same title, so the sums equal those
            // before the undo.
            QCOMPARE(d.lbSummeAusleihe, booked); // one copy of the title out, one in
            QCOMPARE(gridRows(ui.sgDaten), deskRows(d));
            const QStringList afterBookings = deskRows(d);
            const QString sums = d.lbSummeAusleihe;
            // Reading the whole list again must give the same rows and sums as the incremental
            // updates.
            d.LoadAusleihen();
            QCOMPARE(deskRows(d), afterBookings);
            QCOMPARE(d.lbSummeAusleihe, sums);
            closing.dismiss();
            QTest::mouseClick(ui.btClose, Qt::LeftButton);
        });
        QVERIFY(w.execute(-1));
        QCOMPARE(shown.prompts.kinds(), QStringList{QStringLiteral("Q")}); // the undo's question, nothing else
    }

    // A scan adds one row; the list is painted once for it, not once more when the view lays
    // itself out afterwards (what the desk shows after Enter costs one paint of the list), and
    // it stays in its place from the first key to Enter (a list moved is painted whole).
    void aScanPaintsTheListOnce()
    {
        // One copy already lent, so the list is not empty when the pupil loads; three available
        // copies are scanned one by one.
        const int pupil = addPupil(QStringLiteral("Vogt"));
        addCopy(QStringLiteral("L"), pupil, 1);
        const QList<int> copies{addCopy(), addCopy(), addCopy()};
        m_params.BarcodescannerVerwenden = true;
        TfrmAusleihe w;
        // A fixed window size, so the list's place and visible rows are the same for every scan.
        w.resize(900, 650);
        Shown shown;
        QList<int> paints;
        QTimer::singleShot(0, &w, [&] {
            auto closing = qScopeGuard([&] { w.reject(); });
            const DeskUi ui(&w);
            PaintCount viewport(ui.sgDaten->viewport());
            QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            // Paint events are only delivered to an exposed window, so the count would mean
            // nothing before this.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCoreApplication::processEvents();
            const QRect place = ui.sgDaten->geometry();
            for (const int copy : copies) {
                QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(copy));
                // Two rounds let the changes made while typing, such as the cleared title, be laid
                // out and painted before the list's place is compared.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                // the title cleared while the number is typed leaves the list where it is
                QCOMPARE(ui.sgDaten->geometry(), place);
                // Reset right before Enter, so only paints caused by the booking are counted.
                viewport.count = 0;
                QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
                QVERIFY(w.desk().lastBooking.booked());
                // until nothing is left to do: posted events, the views' timers
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
                paints << viewport.count;
                QCOMPARE(ui.sgDaten->geometry(), place);
            }
            QCOMPARE(ui.sgDaten->rowCount(), 4);
            closing.dismiss();
            QTest::mouseClick(ui.btClose, Qt::LeftButton);
        });
        QVERIFY(w.execute(-1));
        QCOMPARE(paints, (QList<int>{1, 1, 1}));
    }

    // The list's cells are painted from pictures kept of them; after every step of the desk the
    // list looks exactly as the view's own painting draws it, on the screen too (a booking
    // repaints only the rows from its own down): a red overdue date beside the same date in
    // black, rows moved down by a booking, a selected row, a row marked by an undo.
    void theListLooksAsTheViewDrawsIt()
    {
        // Two available copies inserted before the lent ones get lower IDs, so each booking puts
        // its row above the existing rows and moves them down.
        const int pupil = addPupil(QStringLiteral("Lorenz"));
        const QList<int> copies{addCopy(), addCopy()}; // before the lent ones in the list
        addCopy(QStringLiteral("L"), pupil, 1);        // lent 2024-09-02 for one year: overdue
        // This copy, like the one above, was lent on 2024-09-02. Its return date is set to
        // tomorrow, so it shows the same lending date without being overdue.
        const int later = addCopy(QStringLiteral("L"), pupil, 1);
        db().execute(
            QStringLiteral("UPDATE Bestand SET GRDatum=:gr WHERE ID=:id"),
            {{QStringLiteral("gr"), QDate::currentDate().addDays(1)}, {QStringLiteral("id"), later}});
        m_params.BarcodescannerVerwenden = true;
        TfrmAusleihe w;
        w.resize(900, 650);
        Shown shown;
        QStringList differing;
        QTimer::singleShot(0, &w, [&] {
            auto closing = qScopeGuard([&] { w.reject(); });
            const DeskUi ui(&w);
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The desk's own delegate (painting from kept pictures) is kept aside. A plain
            // QStyledItemDelegate, which the view draws with by default, is put in briefly as the
            // reference and the desk's delegate is set back afterwards.
            QAbstractItemDelegate *pictures = ui.sgDaten->itemDelegate();
            QStyledItemDelegate plain;
            const auto compare = [&](const QString &step) {
                for (int i = 0; i < 5; ++i) // until the window has painted what the step changed
                    QCoreApplication::processEvents();
                // A grab paints the viewport anew. With the desk's delegate it is what the list
                // paints, and with the plain one what the view itself draws.
                const QImage painted = ui.sgDaten->viewport()->grab().toImage();
                ui.sgDaten->setItemDelegate(&plain);
                const QImage drawn = ui.sgDaten->viewport()->grab().toImage();
                ui.sgDaten->setItemDelegate(pictures);
                if (painted != drawn)
                    differing << step;
                // and on the screen: a step repaints only the rows it changed, the rest stays
                if (OnScreen(ui.sgDaten->viewport()) != painted.convertToFormat(QImage::Format_RGB32))
                    differing << step + QStringLiteral(" (on the screen)");
                // The row number header is checked the same way, because rows moved down by a
                // booking change its numbers too.
                QWidget *numbers = ui.sgDaten->verticalHeader()->viewport();
                if (OnScreen(numbers) != numbers->grab().toImage().convertToFormat(QImage::Format_RGB32))
                    differing << step + QStringLiteral(" (the row numbers on the screen)");
            };
            QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            QCOMPARE(ui.sgDaten->rowCount(), 2);
            // Column 4 of both lent rows shows the same date, but the overdue row's text colour
            // differs.
            QCOMPARE(ui.sgDaten->item(0, 4)->text(), ui.sgDaten->item(1, 4)->text());
            QVERIFY(ui.sgDaten->item(0, 4)->foreground().color() !=
                    ui.sgDaten->item(1, 4)->foreground().color());
            compare(QStringLiteral("pupil"));
            for (const int copy : copies) {
                QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(copy));
                for (int i = 0; i < 5; ++i) // the typed number painted, as between a scanner's keys
                    QCoreApplication::processEvents();
                QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
                QVERIFY(w.desk().lastBooking.booked());
                compare(QStringLiteral("scan %1").arg(copy));
            }
            QCOMPARE(ui.sgDaten->rowCount(), 4);
            QCOMPARE(ui.sgDaten->item(0, 0)->text(), QString::number(copies.at(0)));
            // Row 2 is selected by clicking its title cell, and the undo button then acts on it.
            const int row = 2;
            QTest::mouseClick(ui.sgDaten->viewport(), Qt::LeftButton, {},
                              ui.sgDaten->visualItemRect(ui.sgDaten->item(row, 2)).center());
            QCOMPARE(ui.sgDaten->currentRow(), row);
            compare(QStringLiteral("selected"));
            shown.prompts.choose(1); // "Ausleihe Rückgängig"
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("btAusleiheRueckgaengig")),
                              Qt::LeftButton);
            QCOMPARE(ui.sgDaten->item(row, 0)->text(), QStringLiteral("--"));
            // The selection is cleared so the "undone" comparison shows the marked row itself and
            // not the selection highlight.
            ui.sgDaten->clearSelection();
            compare(QStringLiteral("undone"));
            closing.dismiss();
            QTest::mouseClick(ui.btClose, Qt::LeftButton);
        });
        QVERIFY(w.execute(-1));
        QVERIFY2(differing.isEmpty(),
                 qPrintable(QStringLiteral("drawn otherwise after: ") + differing.join(u',')));
        QCOMPARE(shown.prompts.kinds(), QStringList{QStringLiteral("Q")});
    }

    // The list's scroll bar after scans, as the window shows it (its pixels on the screen), is
    // the bar painted afresh, whether a scan left its parts in place, shrank the slider (the list
    // at its top) or moved it (the list scrolled to its end); a scan at the top repaints at most
    // the slider's surroundings, never the whole bar.
    void theListsScrollBarShowsWhatItHolds_data()
    {
        // The number of copies already lent before the scans. At 900x650, 80 rows give a long list
        // and the shortest slider, while 14 are just more than the list shows, which gives a long
        // slider.
        QTest::addColumn<int>("lent");
        QTest::newRow("a long list: the slider at its shortest") << 80;
        QTest::newRow("a list just longer than its place: a long slider") << 14;
    }
    void theListsScrollBarShowsWhatItHolds()
    {
        QFETCH(int, lent);
        const int pupil = addPupil(QStringLiteral("Berger"));
        for (int i = 0; i < lent; ++i)
            addCopy(QStringLiteral("L"), pupil, 1);
        QList<int> copies;
        for (int i = 0; i < 5; ++i)
            copies << addCopy();
        m_params.BarcodescannerVerwenden = true;
        TfrmAusleihe w;
        w.resize(900, 650);
        Shown shown;
        QStringList differing, paintedWhole;
        QTimer::singleShot(0, &w, [&] {
            auto closing = qScopeGuard([&] { w.reject(); });
            const DeskUi ui(&w);
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QScrollBar *bar = ui.sgDaten->verticalScrollBar();
            // Paint regions of the scroll bar itself, reset before each Enter to judge how much of
            // the bar a scan repainted.
            PaintCount barPaints(bar);
            const auto settle = [] {
                // until nothing is left to do: posted events, the views' timers
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
            };
            const auto compare = [&](const QString &step) {
                QVERIFY(bar->isVisible());
                // The bar's rectangle in window coordinates, for grabbing the pixels the window
                // shows there.
                const QRect at(bar->mapTo(&w, QPoint(0, 0)), bar->size());
                const QImage onScreen = w.screen()
                                            ->grabWindow(w.winId(), at.x(), at.y(), at.width(), at.height())
                                            .toImage()
                                            .convertToFormat(QImage::Format_RGB32);
                const QImage fresh = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
                QCOMPARE(onScreen.size(), fresh.size());
                if (onScreen != fresh)
                    differing << step;
                // the list's rows as well: a scan at the top or the end of a long list
                for (QWidget *rows : {ui.sgDaten->viewport(), ui.sgDaten->verticalHeader()->viewport()}) {
                    if (OnScreen(rows) != rows->grab().toImage().convertToFormat(QImage::Format_RGB32))
                        differing << step + QStringLiteral(" (the list)");
                }
            };
            const auto scan = [&](int copy, const QString &step) {
                QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(copy));
                settle();
                barPaints.painted = QRegion();
                QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
                QVERIFY(w.desk().lastBooking.booked());
                settle();
                // Only while the list is at its top is painting more than half the bar's height
                // counted as painting the whole bar. At the end, moving the slider legitimately
                // repaints more.
                if (bar->value() == 0 && barPaints.painted.boundingRect().height() > bar->height() / 2)
                    paintedWhole << step;
                compare(step);
            };
            QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            QCOMPARE(ui.sgDaten->rowCount(), lent);
            settle();
            compare(QStringLiteral("pupil"));
            for (int i = 0; i < 3; ++i)
                scan(copies.at(i), QStringLiteral("scan %1 at the top").arg(i + 1));
            // Scrolled to the end, the two later scans must keep the shown bar and rows in step
            // while the slider moves.
            bar->setValue(bar->maximum());
            settle();
            compare(QStringLiteral("scrolled to the end"));
            scan(copies.at(3), QStringLiteral("scan at the end"));
            scan(copies.at(4), QStringLiteral("second scan at the end"));
            QCOMPARE(ui.sgDaten->rowCount(), lent + 5);
            closing.dismiss();
            QTest::mouseClick(ui.btClose, Qt::LeftButton);
        });
        QVERIFY(w.execute(-1));
        QVERIFY2(differing.isEmpty(),
                 qPrintable(QStringLiteral("the scroll bar shown differs after: ") + differing.join(u',')));
        QVERIFY2(paintedWhole.isEmpty(),
                 qPrintable(QStringLiteral("the whole scroll bar painted after: ") + paintedWhole.join(u',')));
        // No booking here asks or warns, so nothing at all is recorded.
        QCOMPARE(shown.prompts.kinds(), QStringList());
    }

    // The desk's labels keep the sizes their texts need; after every change a layout may ask
    // about (text, font, margins, wrapping, width limits), and for a text shown again, they give
    // what a plain label computes.
    void deskLabelsGiveAPlainLabelsSizes_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("wrapping (title)") << true;
        QTest::newRow("one line (sum)") << false;
    }
    void deskLabelsGiveAPlainLabelsSizes()
    {
        QFETCH(bool, wrap);
        // DeskLabel and a plain QLabel go through the same changes in the same order, and after
        // each one every size answer must match.
        DeskLabel kept;
        QLabel plain;
        const QString title = kLongTitle, sum = kSumText;
        // Each step is a name for the report and a change applied to both labels. The steps
        // include showing the title again and clearing, so answers kept from an earlier text are
        // exercised.
        const QList<std::pair<QString, std::function<void(QLabel &)>>> steps{
            {QStringLiteral("wrapping set"), [&](QLabel &l) { l.setWordWrap(wrap); }},
            {QStringLiteral("a title"), [&](QLabel &l) { l.setText(title); }},
            {QStringLiteral("a larger font"), [](QLabel &l) {
                 QFont f = l.font();
                 f.setPointSize(f.pointSize() + 5);
                 l.setFont(f);
             }},
            {QStringLiteral("a sum"), [&](QLabel &l) { l.setText(sum); }},
            {QStringLiteral("the title again"), [&](QLabel &l) { l.setText(title); }},
            {QStringLiteral("a margin"), [](QLabel &l) { l.setMargin(6); }},
            {QStringLiteral("contents margins"), [](QLabel &l) { l.setContentsMargins(3, 1, 9, 2); }},
            {QStringLiteral("an indent"), [](QLabel &l) { l.setIndent(14); }},
            {QStringLiteral("a minimum width"), [](QLabel &l) { l.setMinimumWidth(260); }},
            {QStringLiteral("a maximum width"), [](QLabel &l) { l.setMaximumWidth(300); }},
            {QStringLiteral("a frame"), [](QLabel &l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); }},
            {QStringLiteral("two lines"), [&](QLabel &l) { l.setText(sum + QStringLiteral("\r\n") + title); }},
            {QStringLiteral("empty"), [](QLabel &l) { l.clear(); }},
            {QStringLiteral("the title once more"), [&](QLabel &l) { l.setText(title); }},
            {QStringLiteral("wrapping switched"), [&](QLabel &l) { l.setWordWrap(!wrap); }},
        };
        QStringList differing;
        for (const auto &[step, change] : steps) {
            change(kept);
            change(plain);
            // asked twice: the second answer comes from what the label kept
            for (int round = 0; round < 2; ++round) {
                bool same = kept.sizeHint() == plain.sizeHint() &&
                            kept.minimumSizeHint() == plain.minimumSizeHint() &&
                            kept.hasHeightForWidth() == plain.hasHeightForWidth();
                // Widths from narrow to very wide, so wrapping at several widths is compared
                // through heightForWidth.
                for (const int width : {40, 180, 427, 2000})
                    same = same && kept.heightForWidth(width) == plain.heightForWidth(width);
                // A step that differs in both rounds is listed twice; the report only has to name
                // it.
                if (!same)
                    differing << step;
            }
        }
        QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("sizes differ after: ") + differing.join(u',')));
    }

    // A desk's label paints a look it has shown before from its picture; on the screen it looks
    // exactly like a plain label after every change that changes its look, a look shown again
    // included, and after a repaint from the picture.
    void deskLabelsLookLikePlainLabelsOnTheScreen()
    {
        // Both labels live in one shown window at the same size, the DeskLabel above the plain
        // one, so their on-screen pixels can be compared directly.
        QWidget window;
        window.resize(460, 200);
        DeskLabel kept(&window);
        QLabel plain(&window);
        kept.setGeometry(10, 10, 420, 80);
        plain.setGeometry(10, 105, 420, 80);
        const QString title = kLongTitle, sum = kSumText;
        const QList<std::pair<QString, std::function<void(QLabel &)>>> steps{
            {QStringLiteral("a title"), [&](QLabel &l) {
                 l.setAutoFillBackground(true);
                 l.setWordWrap(true);
                 l.setText(title);
             }},
            {QStringLiteral("a sum"), [&](QLabel &l) { l.setText(sum); }},
            {QStringLiteral("the title again"), [&](QLabel &l) { l.setText(title); }},
            {QStringLiteral("a larger font"), [](QLabel &l) {
                 QFont f = l.font();
                 f.setPointSize(f.pointSize() + 4);
                 l.setFont(f);
             }},
            {QStringLiteral("red text"), [](QLabel &l) {
                 QPalette p = l.palette();
                 p.setColor(QPalette::WindowText, Qt::red);
                 l.setPalette(p);
             }},
            {QStringLiteral("another background"), [](QLabel &l) {
                 QPalette p = l.palette();
                 p.setColor(QPalette::Window, QColor(0xe0, 0xf0, 0xd0));
                 l.setPalette(p);
             }},
            {QStringLiteral("disabled"), [](QLabel &l) { l.setEnabled(false); }},
            {QStringLiteral("enabled again"), [](QLabel &l) { l.setEnabled(true); }},
            {QStringLiteral("centred"), [](QLabel &l) { l.setAlignment(Qt::AlignCenter); }},
            {QStringLiteral("one line"), [](QLabel &l) { l.setWordWrap(false); }},
            {QStringLiteral("a margin and an indent"), [](QLabel &l) {
                 l.setMargin(5);
                 l.setIndent(12);
             }},
            {QStringLiteral("a frame"), [](QLabel &l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); }},
            {QStringLiteral("smaller"), [](QLabel &l) { l.resize(300, 60); }},
            {QStringLiteral("rich text"), [](QLabel &l) { l.setText(QStringLiteral("<b>fett</b> und <i>schräg</i>")); }},
            {QStringLiteral("the sum once more"), [&](QLabel &l) { l.setText(sum); }},
        };
        // The window is shown and exposed before the first step, so every change is painted on the
        // screen.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto settle = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        QStringList differing;
        for (const auto &[step, change] : steps) {
            change(kept);
            change(plain);
            settle();
            if (OnScreen(&kept) != OnScreen(&plain))
                differing << step;
            // update() forces a second paint with nothing changed, which DeskLabel serves from its
            // kept picture.
            kept.update(); // painted again: from the picture now
            plain.update();
            settle();
            if (OnScreen(&kept) != OnScreen(&plain))
                differing << step + QStringLiteral(" (painted again)");
        }
        QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("drawn otherwise after: ") + differing.join(u',')));
    }

    // A desk's field paints its panel from pictures; on the screen it looks exactly like a plain
    // line edit in every state a scan meets (empty, a number typed, focused, all selected,
    // cleared) and a few more, each also when painted again from its picture.
    void deskFieldsLookLikePlainFieldsOnTheScreen()
    {
        // A steady cursor keeps the two fields from being grabbed at different moments of a blink.
        const int flash = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0); // the text cursor shown steadily, not blinking
        auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
        QWidget window;
        window.resize(420, 120);
        QLineEdit kept(&window), plain(&window);
        QPushButton elsewhere(QStringLiteral("anderswo"), &window);
        kept.setGeometry(10, 10, 314, 22);
        plain.setGeometry(10, 50, 314, 22);
        elsewhere.setGeometry(10, 85, 100, 25);
        // Only the first field paints its panel from pictures; the second is the plain reference.
        PaintDeskFieldPanelFromPictures(&kept);
        // Set by the focus steps and read by shot, so the focus state holds for every later step
        // until changed.
        bool focused = false;
        const QList<std::pair<QString, std::function<void(QLineEdit &)>>> steps{
            {QStringLiteral("empty"), [](QLineEdit &) {}},
            {QStringLiteral("a number typed"), [](QLineEdit &e) { e.setText(QStringLiteral("407000123")); }},
            {QStringLiteral("focused"), [&](QLineEdit &) { focused = true; }},
            {QStringLiteral("all selected"), [](QLineEdit &e) { e.selectAll(); }},
            {QStringLiteral("cleared"), [](QLineEdit &e) { e.clear(); }},
            {QStringLiteral("typed again"), [](QLineEdit &e) { e.setText(QStringLiteral("407000124")); }},
            {QStringLiteral("not focused"), [&](QLineEdit &) { focused = false; }},
            {QStringLiteral("disabled"), [](QLineEdit &e) { e.setEnabled(false); }},
            {QStringLiteral("read-only"), [](QLineEdit &e) {
                 e.setEnabled(true);
                 e.setReadOnly(true);
             }},
            {QStringLiteral("wider"), [](QLineEdit &e) { e.resize(360, 26); }},
            {QStringLiteral("another ground"), [](QLineEdit &e) {
                 QPalette p = e.palette();
                 p.setColor(QPalette::Base, QColor(0xff, 0xf4, 0xd0));
                 e.setPalette(p);
             }},
            {QStringLiteral("focused once more"), [&](QLineEdit &e) {
                 e.setReadOnly(false);
                 focused = true;
             }},
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // each field changed while it has the focus (a field losing it loses its selection)
        const auto shot = [&](QLineEdit &field, const std::function<void(QLineEdit &)> &change) {
            change(field);
            (focused ? static_cast<QWidget *>(&field) : &elsewhere)->setFocus();
            change(field);
            for (int round = 0; round < 2; ++round) { // the second paint from the picture
                field.update();
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
            }
            return OnScreen(&field);
        };
        QStringList differing;
        for (const auto &[step, change] : steps) {
            // Each field is changed and grabbed in turn, the desk's first, so only one holds the
            // focus at a time.
            if (shot(kept, change) != shot(plain, change))
                differing << step;
        }
        QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("drawn otherwise after: ") + differing.join(u',')));
    }

    // The application's palette and font change while a desk is open (a dark palette, a larger
    // font): the desk follows as a desk opened now in the same state would, on the screen pixel
    // for pixel: the scanner switch's colours and size, the list's columns, the labels' and the
    // fields' pictures and the cells, also where a look shown before the change comes back.
    void desksFollowPaletteAndFontChanges_data()
    {
        QTest::addColumn<bool>("lending");
        QTest::newRow("lending desk") << true;
        QTest::newRow("return desk") << false;
    }
    void desksFollowPaletteAndFontChanges()
    {
        QFETCH(bool, lending);
        const int flash = QApplication::cursorFlashTime();
        // Application palette, font and cursor flash are global. The guard sets them back when the
        // function ends, after both desks have closed.
        QApplication::setCursorFlashTime(0); // the text cursor shown steadily, not blinking
        const QPalette palette = QApplication::palette();
        const QFont font = QApplication::font();
        auto restore = qScopeGuard([&] {
            QApplication::setCursorFlashTime(flash);
            QApplication::setPalette(palette);
            QApplication::setFont(font);
        });
        const int pupil = addPupil(QStringLiteral("Lindner"));
        kxrows::title(QStringLiteral("Geschichte und Geschehen – Ausgabe für die Sekundarstufe I"))
            .set({"Systematikgruppe", "Leihdauer", "Kaufpreis"}, {"G7-9", 3, "31.90"})
            .insert(db());
        // A lent copy with four lendings and a serial number, which the return desk finds by its
        // number. A second lent copy gives the lending desk's list two rows.
        const int lent = addCopy(QStringLiteral("L"), pupil, 4, QStringLiteral("SN-2024-000917"));
        addCopy(QStringLiteral("L"), pupil, 1);
        // The lending desk runs with the scanner on and the return desk with it off, which changes
        // the shown buttons and fields.
        m_params.BarcodescannerVerwenden = lending;
        const QSize size(1100, 740);
        // A dark palette built from a button colour and a window colour, with its texts and base
        // set light so the change is plain on the screen.
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        QFont larger = font;
        larger.setPointSizeF(font.pointSizeF() + 4);
        const auto settle = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        Shown shown;
        // The desk in its state: the pupil with the list (lending) or a lent copy found (return),
        // then a number typed and Enter on an empty field, so the prompt shown before comes back.
        const auto toState = [&](QDialog &w) {
            const DeskUi ui(&w);
            if (lending) {
                QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
                QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
                QCOMPARE(ui.sgDaten->rowCount(), 2);
            } else {
                QTest::keyClicks(ui.edBuchNr, QString::number(lent));
                QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
            }
            settle();
        };
        // Types a digit and erases it, so the field goes through a look it showed before and comes
        // back empty. At the lending desk, Enter on the empty field is refused and the prompt
        // comes back.
        const auto again = [&](QDialog &w) {
            const DeskUi ui(&w);
            QTest::keyClick(ui.edBuchNr, Qt::Key_1);
            QTest::keyClick(ui.edBuchNr, Qt::Key_Backspace);
            settle();
            if (lending)
                QTest::keyClick(ui.edBuchNr, Qt::Key_Return); // refused: the prompt again
            settle();
        };
        // Resizes the dialog, runs the steps from a zero-delay timer inside execute, and calls the
        // window class's own execute. A failed check still ends the dialog through the reject
        // guard.
        const auto run = [&](QDialog &w, const std::function<void(QDialog &)> &steps) {
            w.resize(size);
            QTimer::singleShot(0, &w, [&] {
                auto closing = qScopeGuard([&] { w.reject(); });
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                steps(w);
            });
            if (lending)
                static_cast<TfrmAusleihe &>(w).execute(-1);
            else
                static_cast<TfrmRueckgabe &>(w).execute(-1);
        };
        const auto makeDesk = [&]() -> std::unique_ptr<QDialog> {
            if (lending)
                return std::make_unique<TfrmAusleihe>();
            return std::make_unique<TfrmRueckgabe>();
        };
        QImage changed, opened;
        QList<int> changedColumns, openedColumns;
        QMap<QString, QRect> places; // of the desk opened now
        // Column widths of the list, or an empty list for a desk without one.
        const auto columns = [](QDialog &w) {
            QList<int> out;
            if (auto *grid = w.findChild<QTableWidget *>(QStringLiteral("sgDaten"))) {
                for (int c = 0; c < grid->columnCount(); ++c)
                    out << grid->columnWidth(c);
            }
            return out;
        };
        {
            // The first desk reaches its state, then the palette and font change while it is open.
            std::unique_ptr<QDialog> w = makeDesk();
            run(*w, [&](QDialog &d) {
                toState(d);
                QApplication::setPalette(dark);
                QApplication::setFont(larger);
                settle();
                again(d);
                QCOMPARE(d.size(), size);
                changed = OnScreen(&d);
                changedColumns = columns(d);
            });
        }
        {
            // The second desk is opened while the dark palette and larger font are still in
            // effect, so it is the reference a desk opened now gives.
            std::unique_ptr<QDialog> w = makeDesk();
            run(*w, [&](QDialog &d) {
                toState(d);
                again(d);
                QCOMPARE(d.size(), size);
                opened = OnScreen(&d);
                openedColumns = columns(d);
                // Places of visible named children, for naming the widgets whose pixels differ.
                // Names beginning with 'q' are skipped, which leaves out Qt's own internal
                // children.
                for (QWidget *child : d.findChildren<QWidget *>()) {
                    if (!child->objectName().isEmpty() && !child->objectName().startsWith(u'q') &&
                        child->isVisible())
                        places.insert(child->objectName(),
                                      QRect(child->mapTo(&d, QPoint(0, 0)), child->size()));
                }
            });
        }
        QCOMPARE(changedColumns, openedColumns);
        QVERIFY(!changed.isNull());
        // When the windows differ, both images are saved if KX_KEEP_REPORT_OUTPUT names a
        // directory, and the failure names every widget whose rectangle holds different pixels.
        if (changed != opened) {
            const QString keep = qEnvironmentVariable("KX_KEEP_REPORT_OUTPUT");
            if (!keep.isEmpty()) {
                changed.save(QDir(keep).filePath(QStringLiteral("desk-changed.png")));
                opened.save(QDir(keep).filePath(QStringLiteral("desk-opened.png")));
            }
            QStringList differing; // the widgets whose pixels differ
            for (auto at = places.cbegin(); at != places.cend(); ++at) {
                if (changed.copy(at.value()) != opened.copy(at.value()))
                    differing << at.key();
            }
            QFAIL(qPrintable(QStringLiteral("the desk looks otherwise than one opened now: ") +
                             differing.join(u',')));
        }
    }

    // One copy lent on 2024-09-02 for a year, which is overdue today. One lent today with a return
    // date of tomorrow, which is not.
    void overdueRowsAreMarked()
    {
        const int pupil = addPupil(QStringLiteral("Hahn"));
        const int old = addCopy(QStringLiteral("L"), pupil, 1); // lent 2024-09-02 for one year
        const int fixed = addCopy(QStringLiteral("L"), pupil, 1);
        db().execute(
            QStringLiteral("UPDATE Bestand SET Ausleihdatum=CURRENT_DATE, GRDatum=:gr WHERE ID=:id"),
            {{QStringLiteral("gr"), QDate::currentDate().addDays(1)}, {QStringLiteral("id"), fixed}});
        TQVAusleiheDesk d;
        Shown shown;
        d.open(pupil);
        QCOMPARE(d.rows.size(), 2);
        // The overdue copy has the lower ID and is the first row.
        QCOMPARE(d.rows.at(0).copyID, old);
        QVERIFY(d.rows.at(0).overdue);
        QVERIFY(!d.rows.at(1).overdue);
        // Without a return date, the due date is the lending date plus the title's years:
        // 2024-09-02 plus 2 gives 2026-09-02. With 0 years there is no due date.
        QCOMPARE(LentDueDate(QDate(2024, 9, 2), QDate(), 2), QDate(2026, 9, 2));
        QCOMPARE(LentDueDate(QDate(2024, 9, 2), QDate(), 0), QDate());
    }

    // The underscore in "Ilse_" must match only itself. If it matched any character, "IlseXOtt"
    // would also be found.
    void nameSearchLeavesLeaversOutAndTakesWildcardsLiterally()
    {
        const int pupil = addPupil(QStringLiteral("Ilse_Ott"));
        // Class "<AB>" marks this pupil as a leaver. Neither a name prefix nor the ID typed into
        // the search finds the pupil.
        const int leaver = addPupil(QStringLiteral("Ilsner"), QStringLiteral("<AB>"));
        addPupil(QStringLiteral("IlseXOtt"));
        TQVAusleiheDesk d;
        Shown shown;
        QList<TQVAusleiheDesk::SearchHit> hits = d.SearchSchueler(QStringLiteral("Ilse_"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.at(0).id, pupil);
        QCOMPARE(hits.at(0).auswahl, QStringLiteral("Ilse_Ott, Lena 7b"));
        QVERIFY(d.SearchSchueler(QStringLiteral("Ilsn")).isEmpty());
        QVERIFY(d.SearchSchueler(QString::number(leaver)).isEmpty());
        // a leaver is still loaded by number
        d.edBenutzerNr = QString::number(leaver);
        d.pupilEnter();
        QCOMPARE(d.pupilID, leaver);
    }

    // The damage answer is -1 to cancel, 1 to retire and 2 to retire with a replacement claim. The
    // max-lendings answer is 1 to retire and 2 to keep. With MaxAusleihen at 3 from init, only a
    // copy at its third lending with no damage is asked about the maximum.
    void returnDeskAsksAndBooks_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("lendings");
        QTest::addColumn<int>("damageAnswer");
        QTest::addColumn<int>("maxAnswer");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("newStatus");
        QTest::addColumn<QString>("hinweisStart");
        QTest::newRow("plain return") << "B=Brauchbar" << 1 << 0 << 0 << ""
                                      << "V"
                                      << "Rückgabe von Lernmittel-Nr. ";
        // Three lendings, yet only the damage question is asked: once the damage is answered, the
        // maximum is not asked as well.
        QTest::newRow("damage, retire") << "S=Schaden" << 3 << 1 << 0 << "damage"
                                        << "A"
                                        << "Ausmusterung von ";
        QTest::newRow("loss with claim") << "V=Verlust" << 1 << 2 << 0 << "damage"
                                         << "A"
                                         << "Ausmusterung+Ersatzpflicht von ";
        QTest::newRow("damage cancelled") << "S=Schaden" << 1 << -1 << 0 << "damage"
                                          << "L"
                                          << "";
        QTest::newRow("third lending, retire") << "N=Neu" << 3 << 0 << 1 << "max"
                                               << "A"
                                               << "Rückgabe von Lernmittel-Nr. ";
        QTest::newRow("third lending, keep") << "B=Brauchbar" << 3 << 0 << 2 << "max"
                                             << "V"
                                             << "Rückgabe von ";
        QTest::newRow("second lending") << "N=Neu" << 2 << 0 << 0 << ""
                                        << "V"
                                        << "Rückgabe von ";
        // "X" is not one of the listed conditions, so even five lendings lead to no question.
        QTest::newRow("other code, no question") << "X" << 5 << 0 << 0 << ""
                                                 << "V"
                                                 << "Rückgabe von ";
    }
    void returnDeskAsksAndBooks()
    {
        QFETCH(QString, condition);
        QFETCH(int, lendings);
        QFETCH(int, damageAnswer);
        QFETCH(int, maxAnswer);
        QFETCH(QString, asked);
        QFETCH(QString, newStatus);
        QFETCH(QString, hinweisStart);
        const int pupil = addPupil(QStringLiteral("Jung"));
        const int copy = addCopy(QStringLiteral("L"), pupil, lendings);
        TQVRueckgabeDesk d;
        Shown shown;
        QStringList questions;
        // The hook replaces the damage question, records that it was asked and returns the row's
        // answer.
        d.askDamage = [&] {
            questions << QStringLiteral("damage");
            return damageAnswer;
        };
        // An unexpected question text is appended to the record, so the comparison with the
        // expected questions fails and shows the text.
        d.askMaxLendings = [&](const QString &text, int) {
            questions << QStringLiteral("max");
            if (text !=
                QStringLiteral("Lernmittel-Nr. %1 wurde bereits %2 x ausgeliehen").arg(copy).arg(lendings))
                questions << text;
            return maxAnswer;
        };
        // With the scanner off, copyEnter only finds the copy and Space books the return, so the
        // title line can be checked in between.
        m_params.BarcodescannerVerwenden = false;
        d.open(-1);
        d.eZustand = condition;
        d.edBuchNr = QString::number(copy);
        d.copyEnter();
        QVERIFY(d.lbTitle.contains(QStringLiteral("Status: L (ausgeliehen)   (%1. Ausleihe)").arg(lendings)));
        QVERIFY(d.lbTitle.endsWith(QStringLiteral("Lena Jung 7b  (SID %1)").arg(pupil)));
        d.space();
        QCOMPARE(questions.join(u','), asked);
        QCOMPARE(status(copy), newStatus);
        if (!hinweisStart.isEmpty()) {
            QVERIFY2(d.lbHinweis.startsWith(hinweisStart), qPrintable(d.lbHinweis));
            // The note ends with the code letter of the chosen condition, for example "B" from
            // "B=Brauchbar".
            QVERIFY(d.lbHinweis.endsWith(QStringLiteral("\r\nZustand: ") + condition.left(1)));
            QVERIFY(d.lbHinweis.contains(QDate::currentDate().toString(QStringLiteral("d.M.yyyy"))));
            QVERIFY(d.btLeihvertrag);
            QCOMPARE(shown.sounds().last(), QStringLiteral("signal"));
        } else {
            QVERIFY(d.lbHinweis.isEmpty());
            // A cancelled damage question books nothing; the copy stays loaded and can still be
            // returned.
            QVERIFY(d.btRueckgabeEnabled); // cancelled: the copy stays loaded
        }
        // When the third-lending question is answered by retiring, the stored condition is "B",
        // although this row chose "N=Neu".
        if (maxAnswer == 1)
            QCOMPARE(value(QStringLiteral("SELECT Zustand FROM Bestand WHERE ID=:id"),
                           {{QStringLiteral("id"), copy}})
                         .toString(),
                     QStringLiteral("B"));
        // The answer given to the maximum question is remembered across desks until init resets
        // it.
        if (maxAnswer > 0)
            QCOMPARE(TQVRueckgabeDesk::rememberedMaxAnswer(), maxAnswer);
    }

    void returnDeskRefusesWhatIsNotLent()
    {
        const int pupil = addPupil(QStringLiteral("Kern"));
        // A retired copy that still has a borrower. The return desk finds it and shows its status,
        // but refuses to return it.
        const int claim = addCopy(QStringLiteral("A"), pupil, 1);
        const int available = addCopy();
        TQVRueckgabeDesk d;
        Shown shown;
        d.open(-1);
        // a replacement claim is found and shown, its return refused
        d.edBuchNr = QString::number(claim);
        d.copyEnter();
        QVERIFY(d.lbTitle.contains(QStringLiteral("Status: A (ausgemustert)")));
        QCOMPARE(shown.messages(), QStringList{QStringLiteral("Rückgabe nicht möglich|W|error")});
        // an available copy has no borrower: not found
        d.edBuchNr = QString::number(available);
        d.copyEnter();
        // An available copy has no borrower, so nothing is loaded and copyID stays 0.
        QCOMPARE(d.copyID, 0);
        // Enter on an empty field with the scanner on
        d.edBuchNr.clear();
        d.copyEnter();
        // One message for the claim, then one each for the available copy and for Enter on the
        // empty field.
        QCOMPARE(shown.messages().size(), 3);
        QCOMPARE(status(claim), QStringLiteral("A"));
    }

    void returnDeskRemembersConditionOnlyWhenClosedWithOk()
    {
        TQVRueckgabeDesk d;
        d.open(-1);
        QCOMPARE(d.eZustand, QStringLiteral("N=Neu"));
        d.zustandIndex = 2;
        // Closing without OK does not keep the chosen index 2, so the next desk opens on index 0
        // again.
        d.close(false);
        TQVRueckgabeDesk e;
        e.open(-1);
        QCOMPARE(e.zustandIndex, 0);
        e.zustandIndex = 1;
        // Closing with OK keeps index 1, so the next desk opens on "B=Brauchbar".
        e.close(true);
        TQVRueckgabeDesk f;
        f.open(-1);
        QCOMPARE(f.eZustand, QStringLiteral("B=Brauchbar"));
        // opened for one copy: the scanner is off for the run
        TQVRueckgabeDesk g;
        g.open(12345);
        // Opening for a single copy switches the scanner off in the shared parameters; init turns
        // it back on for the next function.
        QVERIFY(!LendingParams->BarcodescannerVerwenden);
    }

    void aReadOnlySchoolIsRefusedAtBothDesks()
    {
        const int pupil = addPupil(QStringLiteral("Lang"));
        const int copy = addCopy();
        const int lent = addCopy(QStringLiteral("L"), pupil, 1);
        // The read-only flag is set back right after the desks run, before the checks, so a
        // failing check does not leave it set.
        ProgEnv->ReadOnly = true;
        TQVAusleiheDesk d;
        Shown shown;
        d.open(pupil);
        d.edBuchNr = QString::number(copy);
        d.copyEnter();
        TQVRueckgabeDesk r;
        r.open(-1);
        r.edBuchNr = QString::number(lent);
        r.copyEnter();
        ProgEnv->ReadOnly = false;
        // Each desk refuses with a warning and an error sound, and the text says the school is
        // write-protected.
        QCOMPARE(shown.messages(),
                 QStringList({QStringLiteral("Ausleihe|W|error"), QStringLiteral("Rückgabe|W|error")}));
        QVERIFY(shown.texts().first().contains(QStringLiteral("schreibgeschützt")));
        QCOMPARE(status(copy), QStringLiteral("V"));
        QCOMPARE(status(lent), QStringLiteral("L"));
    }

    // A booking at either desk reaches the open shared tables at once, row by row (the copy and
    // its title's counters, no table read whole), also when the desks book on another
    // connection than the data module's: the rows must then be read after the commit, not in a
    // transaction of the tables' own connection that cannot see the booking yet.
    void bookedRowsReachTheOpenTables_data()
    {
        QTest::addColumn<bool>("otherConnection");
        QTest::newRow("the data module's connection") << false;
        QTest::newRow("another connection") << true;
    }
    void bookedRowsReachTheOpenTables()
    {
        QFETCH(bool, otherConnection);
        const int pupil = addPupil(QStringLiteral("Roth"));
        const int copy = addCopy();
        // Both shared tables are read anew so they already hold the pupil's copy and the title
        // before any booking.
        dmData->tbBestand->refresh();
        dmData->tbTitel->refresh();
        FbConnection other;
        if (otherConnection) {
            // A second connection to the same database. The provider makes the desks book on it
            // instead of the data module's connection.
            other.attachLocal(db().target());
            SetWorkConnectionProvider([&other] { return &other; });
        }
        // The provider is cleared when the function ends, whichever row ran, so later functions
        // book on the data module's connection again.
        const auto restore = qScopeGuard([] { SetWorkConnectionProvider({}); });
        // A rowsReset signal would mean a table was read whole. Both counts must stay 0 while the
        // shown fields still follow the bookings.
        QSignalSpy copyResets(dmData->tbBestand, &FbTable::rowsReset);
        QSignalSpy titleResets(dmData->tbTitel, &FbTable::rowsReset);
        Shown shown;

        TQVAusleiheDesk d;
        d.open(pupil);
        d.edBuchNr = QString::number(copy);
        d.copyEnter();
        QVERIFY(d.lastBooking.booked());
        QCOMPARE(shownField(dmData->tbBestand, copy, QStringLiteral("Status")), QStringLiteral("L"));
        QCOMPARE(shownField(dmData->tbBestand, copy, QStringLiteral("BenutzerID")), QString::number(pupil));
        QCOMPARE(shownField(dmData->tbTitel, m_title, QStringLiteral("ANZ_Ausleihe")), titleLent());

        TQVRueckgabeDesk r;
        r.open(-1);
        r.edBuchNr = QString::number(copy);
        r.copyEnter();
        QVERIFY(r.lastBooking.booked());
        QCOMPARE(shownField(dmData->tbBestand, copy, QStringLiteral("Status")), QStringLiteral("V"));
        // After the return the copy has no borrower, and the table shows that as an empty field.
        QCOMPARE(shownField(dmData->tbBestand, copy, QStringLiteral("BenutzerID")), QString());
        QCOMPARE(shownField(dmData->tbTitel, m_title, QStringLiteral("ANZ_Ausleihe")), titleLent());
        QCOMPARE(copyResets.size(), 0);
        QCOMPARE(titleResets.size(), 0);
        QVERIFY(shown.messages().isEmpty());
    }

    // The desks read the booked rows inside the booking's transaction: a booking that fails at
    // its very commit must leave the tables and the pupil's list as they were, never showing the
    // rows it read before.
    void aBookingFailingAtItsCommitLeavesTheTablesAsTheyWere()
    {
        const int pupil = addPupil(QStringLiteral("Sauer"));
        const int copy = addCopy();
        dmData->tbBestand->refresh();
        dmData->tbTitel->refresh();
        const QString lentBefore = shownField(dmData->tbTitel, m_title, QStringLiteral("ANZ_Ausleihe"));
        // A Firebird database trigger that runs at every transaction commit. It raises the
        // exception while a lending row for this copy exists, so the booking fails at its commit
        // and not before.
        db().execute(QStringLiteral("CREATE EXCEPTION KX_KEIN_COMMIT 'Commit verweigert'"));
        db().execute(QStringLiteral("CREATE TRIGGER KX_KEIN_COMMIT ON TRANSACTION COMMIT AS BEGIN"
                                    " IF (EXISTS (SELECT 1 FROM Ausleihe WHERE ExemplarID = %1))"
                                    " THEN EXCEPTION KX_KEIN_COMMIT; END")
                         .arg(copy));
        // The trigger and the exception are dropped when the function ends, so later commits are
        // not refused.
        const auto drop = qScopeGuard([] {
            db().execute(QStringLiteral("DROP TRIGGER KX_KEIN_COMMIT"));
            db().execute(QStringLiteral("DROP EXCEPTION KX_KEIN_COMMIT"));
        });
        Shown shown;
        TQVAusleiheDesk d;
        d.open(pupil);
        d.edBuchNr = QString::number(copy);
        d.copyEnter();
        // The booking's outcome is Failed. The error is shown once, and the database, both shared
        // tables and the pupil's list show no trace of it.
        QCOMPARE(d.lastBooking.outcome, BookingOutcome::Failed);
        QCOMPARE(shown.messages(), QStringList{QStringLiteral("Fehler|W|error")});
        QCOMPARE(status(copy), QStringLiteral("V"));
        QCOMPARE(shownField(dmData->tbBestand, copy, QStringLiteral("Status")), QStringLiteral("V"));
        QCOMPARE(shownField(dmData->tbTitel, m_title, QStringLiteral("ANZ_Ausleihe")), lentBefore);
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(d.lbSummeAusleihe, QStringLiteral("keine Lernmittel ausgeliehen"));
    }

    // Before a pupil is entered (or a copy returned) a desk is a compact form at its top: the
    // date, the number field, the search and the notes follow one another without empty
    // stretches, at the size it opens with, on a 1366x768 screen and on a large one. The room
    // below is the list's: once a pupil is loaded, the lending desk's list takes every pixel the
    // window grows by, right below the copy's lines.
    void desksKeepTheirFieldsTogether()
    {
        const int pupil = addPupil(QStringLiteral("Kompakt"));
        // An invalid size stands for the size the window opens with. The others are a 1366x768
        // screen minus its desktop bars and a large screen.
        const QList<QSize> sizes{QSize(), QSize(1366, 694), QSize(1900, 1000)};
        constexpr int kMostGap = 12;
        // the gaps between what the user sees of the widgets, top to bottom
        const auto gaps = [](QWidget *window, const QList<QWidget *> &widgets) {
            QStringList found;
            for (int i = 1; i < widgets.size(); ++i) {
                const QRect above = ShownRect(widgets.at(i - 1), window);
                const QRect below = ShownRect(widgets.at(i), window);
                // QRect::bottom() is top + height - 1, hence the extra -1: a label ending at row
                // 99 and a field starting at row 100 have a gap of 0.
                const int gap = below.top() - above.bottom() - 1;
                if (gap > kMostGap)
                    found << QStringLiteral("%1 bis %2: %3 px")
                                 .arg(widgets.at(i - 1)->objectName(), widgets.at(i)->objectName())
                                 .arg(gap);
            }
            return found;
        };

        TfrmAusleihe w;
        QStringList lendingGaps;
        QList<int> listGrowth, windowGrowth;
        QTimer::singleShot(0, &w, [&] {
            const auto closing = qScopeGuard([&] { w.reject(); });
            const DeskUi ui(&w);
            const QList<QWidget *> fields{w.findChild<QWidget *>(QStringLiteral("dtAusleihdatum")),
                                          w.findChild<QWidget *>(QStringLiteral("lbSNR")), ui.edBenutzerNr,
                                          w.findChild<QWidget *>(QStringLiteral("lbSuchName")),
                                          w.findChild<QWidget *>(QStringLiteral("edSuchName"))};
            // The size the window opened with, recorded before any resize, for the invalid entry
            // in sizes.
            const QSize opened = w.size();
            for (const QSize &size : sizes) {
                w.resize(size.isValid() ? size : opened);
                QCoreApplication::processEvents();
                for (const QString &g : gaps(&w, fields))
                    lendingGaps << QStringLiteral("%1x%2: %3").arg(w.width()).arg(w.height()).arg(g);
            }
            QTest::keyClicks(ui.edBenutzerNr, QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            QVERIFY(ui.pnAusleihe->isVisible());
            auto *title = w.findChild<QWidget *>(QStringLiteral("lbTitle"));
            for (const QSize &size : sizes) {
                w.resize(size.isValid() ? size : opened);
                QCoreApplication::processEvents();
                // The list's height and the window's height at each size. The check at the end
                // requires the list to grow by exactly as much as the window.
                listGrowth << ui.sgDaten->height();
                windowGrowth << w.height();
                for (const QString &g : gaps(&w, {ui.edBuchNr, title, ui.sgDaten}))
                    lendingGaps << QStringLiteral("%1x%2: %3").arg(w.width()).arg(w.height()).arg(g);
            }
        });
        // The closing guard is never dismissed, so both windows end by reject and execute's result
        // is not checked.
        w.execute(-1);

        // the return desk before a copy is returned
        TfrmRueckgabe r;
        QStringList returnGaps;
        QTimer::singleShot(0, &r, [&] {
            const auto closing = qScopeGuard([&] { r.reject(); });
            const DeskUi ui(&r);
            const QList<QWidget *> fields{r.findChild<QWidget *>(QStringLiteral("dtDate")), ui.edBuchNr,
                                          r.findChild<QWidget *>(QStringLiteral("lbZustandHinweis")),
                                          r.findChild<QWidget *>(QStringLiteral("lbTitle")), ui.lbHinweis};
            const QSize opened = r.size();
            for (const QSize &size : sizes) {
                r.resize(size.isValid() ? size : opened);
                QCoreApplication::processEvents();
                for (const QString &g : gaps(&r, fields))
                    returnGaps << QStringLiteral("%1x%2: %3").arg(r.width()).arg(r.height()).arg(g);
            }
        });
        r.execute(-1);
        const QStringList found = lendingGaps + returnGaps;
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QCOMPARE(listGrowth.size(), sizes.size());
        for (int i = 1; i < sizes.size(); ++i)
            QCOMPARE(listGrowth.at(i) - listGrowth.at(0), windowGrowth.at(i) - windowGrowth.at(0));
    }

    void keyFlowThroughTheWindows()
    {
        // scanner off: digits typed, letters swallowed, Enter loads, Space books; "+" to the next
        m_params.BarcodescannerVerwenden = false;
        const int pupil = addPupil(QStringLiteral("Maier"));
        const int copy = addCopy();
        TfrmAusleihe w;
        Shown shown;
        QTimer::singleShot(0, &w, [&] {
            auto closing = qScopeGuard([&] { w.reject(); }); // a failed check ends the desk
            const DeskUi ui(&w);
            // The leading letter is swallowed by the field, so only the pupil's ID remains.
            QTest::keyClicks(ui.edBenutzerNr, QStringLiteral("x%1").arg(pupil));
            QCOMPARE(ui.edBenutzerNr->text(), QString::number(pupil));
            QTest::keyClick(ui.edBenutzerNr, Qt::Key_Return);
            QVERIFY(ui.pnAusleihe->isVisible());
            QTest::keyClicks(ui.edBuchNr, QString::number(copy));
            QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
            QVERIFY(ui.btAusleihen->isEnabled());
            QVERIFY(ui.btAusleihen->isVisible());
            QTest::keyClick(ui.edBuchNr, Qt::Key_Space);
            QVERIFY(ui.lbOK->isVisible());
            QCOMPARE(ui.sgDaten->rowCount(), 1);
            // "+" hides the lending panel, ready for the next pupil, as with plusKey on the desk
            // class.
            QTest::keyClick(ui.edBuchNr, Qt::Key_Plus);
            QVERIFY(!ui.pnAusleihe->isVisible());
            closing.dismiss();
            QTest::mouseClick(ui.btClose, Qt::LeftButton);
        });
        QVERIFY(w.execute(-1));
        QCOMPARE(w.lendingDate(), QDate::currentDate());
        QCOMPARE(status(copy), QStringLiteral("L"));
        QVERIFY(shown.messages().isEmpty());

        // the return desk with the scanner on: Enter books at once
        m_params.BarcodescannerVerwenden = true;
        TfrmRueckgabe r;
        QTimer::singleShot(0, &r, [&] {
            auto closing = qScopeGuard([&] { r.reject(); });
            const DeskUi ui(&r);
            // With the scanner on, the return desk hides its return button, because Enter books at
            // once.
            QVERIFY(!ui.btRueckgabe->isVisible());
            // Index 1 of the conditions is "B=Brauchbar", stored with the return and remembered
            // because the window is closed with its close button.
            ui.eZustand->setCurrentIndex(1);
            QTest::keyClicks(ui.edBuchNr, LendingParams->LMIDToBarcodeStr(copy));
            QTest::keyClick(ui.edBuchNr, Qt::Key_Return);
            QVERIFY(ui.lbHinweis->text().startsWith(
                QStringLiteral("Rückgabe von Lernmittel-Nr. %1 verbucht").arg(copy)));
            QVERIFY(ui.btLeihvertrag->isVisible());
            closing.dismiss();
            QTest::mouseClick(ui.btnClose, Qt::LeftButton);
        });
        QVERIFY(r.execute(-1));
        QCOMPARE(status(copy), QStringLiteral("V"));
        QCOMPARE(
            value(QStringLiteral("SELECT Zustand FROM Bestand WHERE ID=:id"), {{QStringLiteral("id"), copy}})
                .toString(),
            QStringLiteral("B"));
        QCOMPARE(TQVRueckgabeDesk::rememberedZustand(), 1);
    }
};

int main(int argc, char **argv)
{
    // The desks are widgets, so a QApplication has to exist before the test object runs.
    QApplication app(argc, argv);
    TestDesks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desks.moc"

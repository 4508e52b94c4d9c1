// The title data sheet on a real school database: the fee rounding, the stock overview and
// order quantity, the copies filters, the stored picture (file, drop, webcam; the webcam entry
// only where a camera exists), and the sheet on the shared title
// table (typing starts the edit, Page Down saves and moves the main window's cursor, F4 adds a
// title that the table rules complete, the close question, empty titles, read-only schools).

#include "catalog/fDatenblatt.h"
#include "catalog/titlesheet.h"
#include "domain/data.h"
#include "domain/qvkornalis.h"
#include "domain/qvlmpakete.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fbquery.h"
#include "firebird/fbtable.h"
#include "ui/fQVVideoCapture.h"
#include "support/dialogscript.h"
#include "support_dm.h"
#include "support_prompts.h"
#include "support_rows.h"

#include <QtCore/QBuffer>
#include <QtCore/QScopeGuard>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

using kx::db::FbConnection;
using kx::db::FbTable;
using kxdmtest::Globals;
using kxtest::DialogScript;
using kxtest::RecordingPrompts;

namespace {

// Every helper and test reads and writes through the data module's connection, so the rows they
// insert are the same ones the sheet and the shared title table see.
FbConnection &db()
{
    return dmData->DataBase();
}

// findChild searches all descendants by object name and returns null when none matches; the tests
// dereference the result at once, so each name must match the form's object name exactly.
template <typename T>
T *child(QWidget &w, const char *name)
{
    return w.findChild<T *>(QString::fromLatin1(name));
}

// Inserts a title with price 24.9, zero stock and lending counters, media type "Buch" and the
// given procurement type, and returns the new ID. The default "K" is used by most tests;
// feeButtonSaves passes "A" for a lending title, where 24.9 at 33 % gives the fee 8,22.
int addTitle(const QString &titel, const QString &art = QStringLiteral("K"))
{
    return kxrows::title(titel)
        .set({"Systematikgruppe", "Kaufpreis", "Beschaffungsart", "ANZ_Bestand", "ANZ_Ausleihe", "Medienart"},
             {"S1", "24.9", art, 0, 0, "Buch"})
        .insert(db());
}

// Inserts count copies that share one status, lending count and edition; a count of zero or less
// inserts nothing. Without an edition the value is a null QVariant, which the stock overview lists
// under edition 0 (the "0/V/5" row).
void addCopies(int tid, int count, const QString &status, int lendings, QVariant edition = QVariant())
{
    for (int i = 0; i < count; ++i)
        kxrows::copy(tid, status).set({"ANZ_Ausleihen", "Auflage"}, {lendings, edition}).insert(db());
}

// The expression is pasted into the SQL text while the ID is bound as a parameter, so callers can
// read concatenations such as "7-8/0" as one string; a null value comes back as an empty string.
QString titleValue(int tid, const QString &expr)
{
    return db().selectValue(QStringLiteral("SELECT %1 FROM Titel WHERE ID = :t").arg(expr), {{"t", tid}}).toString();
}

// Writes a solid red PNG of the given size and returns the path so it can be passed straight into
// a load call.
QString writeImage(const QString &path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(path, "PNG");
    return path;
}

} // namespace

// init empties Titel and Bestand before every test row, so each row builds its own titles and
// copies from nothing on the shared table.
class TestTitleSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<Globals> m_g;
    // Holds the picture files written and exported by the picture tests; it is removed together
    // with the test object.
    QTemporaryDir m_dir;

private slots:
    // Runs once: the globals must exist before the local "Titel" database is opened, and the
    // lending parameters are loaded afterwards because the fee button reads its factor from them.
    void initTestCase()
    {
        kxdmtest::QuietPlatformWarnings();
        m_g = std::make_unique<Globals>();
        QVERIFY(m_g->isValid());
        QString shown;
        // On failure the text the open call reported is shown as the failure message.
        QVERIFY2(Globals::openLocalSilently(QStringLiteral("Titel"), &shown), qPrintable(shown));
        LendingParams->LoadData();
    }

    // Closes the database before the package list, lending parameters and globals are freed, and
    // nulls both pointers so nothing later reaches a deleted object.
    void cleanupTestCase()
    {
        dmData->DBClose();
        delete PackageList;
        PackageList = nullptr;
        delete LendingParams;
        LendingParams = nullptr;
        m_g.reset();
    }

    // Runs before every test row. Read-only mode and the admin password are reset because some
    // tests change them, and an edit left open by a failed row is cancelled so the deletes and the
    // refresh start from a browsing table.
    void init()
    {
        ProgEnv->ReadOnly = false;
        ProgEnv->SetPWAdmin(QString());
        if (dmData->tbTitel->isEditing())
            dmData->tbTitel->cancel();
        // Copies refer to their title by ID, so they are deleted before the titles; the refresh
        // then makes the shared table show the empty set.
        db().execute(QStringLiteral("DELETE FROM Bestand"));
        db().execute(QStringLiteral("DELETE FROM Titel"));
        dmData->tbTitel->refresh();
    }

    // The fee is price times factor percent, rounded half-even to cents: 0,25 × 50 % = 0,125 goes
    // down to 0,12, 0,35 × 50 % = 0,175 goes up to 0,18, and 1,05 × 50 % = 0,525 goes down to
    // 0,52; 24,90 × 33 % = 8,217 is no tie and gives 8,22.
    void feeIsRoundedHalfEven_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QString>("fee");
        QTest::newRow("24,90 x 33") << QStringLiteral("24,90") << 33 << QStringLiteral("8,22");
        QTest::newRow("tie down") << QStringLiteral("0,25") << 50 << QStringLiteral("0,12");
        QTest::newRow("tie up") << QStringLiteral("0,35") << 50 << QStringLiteral("0,18");
        QTest::newRow("tie 1,05") << QStringLiteral("1,05") << 50 << QStringLiteral("0,52");
        QTest::newRow("zero") << QStringLiteral("0") << 40 << QStringLiteral("0,00");
    }

    // Prices use the decimal comma; parse returns something that is dereferenced, so each price
    // must parse.
    void feeIsRoundedHalfEven()
    {
        QFETCH(QString, price);
        QFETCH(int, factor);
        QFETCH(QString, fee);
        const Money m = TQVTitleSheet::FeeFromPrice(*Money::parse(price), factor);
        // Printing four places and expecting "00" in the last two proves the stored value itself
        // was rounded to cents, not only its display.
        QCOMPARE(m.toString(4), QString(fee + QStringLiteral("00")));
    }

    // 12 available and 5 lent copies: total 17; a need of 20 orders 3, a need of 10 nothing.
    void stockOverview()
    {
        const int tid = addTitle(QStringLiteral("Bio 5"));
        // Seven available copies of edition 2 and five without edition make 12 available; the two
        // retired copies are counted apart and stay out of the total.
        addCopies(tid, 7, QStringLiteral("V"), 0, 2);
        addCopies(tid, 5, QStringLiteral("V"), 1);
        addCopies(tid, 5, QStringLiteral("L"), 1, 2);
        addCopies(tid, 2, QStringLiteral("A"), 6, 2);
        const TQVStockOverview o = TQVTitleSheet::StockOverview(db(), tid);
        QCOMPARE(o.available, 12);
        QCOMPARE(o.lent, 5);
        QCOMPARE(o.retired, 2);
        QCOMPARE(o.total(), 17);
        // The order quantity is the need minus the total, 20 − 17 = 3, and never drops below zero,
        // so a need of 10 gives 0.
        QCOMPARE(o.orderQuantity(20), 3);
        QCOMPARE(o.orderQuantity(10), 0);
        // Rows are sorted by edition and, within an edition, come out as available, lent, retired;
        // a missing edition sorts first as 0.
        QStringList rows;
        for (const TQVStockRow &r : o.rows)
            rows << QStringLiteral("%1/%2/%3").arg(r.auflage).arg(r.status).arg(r.anzahl);
        QCOMPARE(rows, (QStringList{"0/V/5", "2/V/7", "2/L/5", "2/A/2"}));
    }

    // The fixture gives the title nine copies: three available 0x, lent 1x, 2x (edition 2) and 3x,
    // one available 2x of edition 2 and two retired 7x. Worked counts: 0–3x is 3 + 1 + 1 + 1 + 1 =
    // 7, and edition 2 is the lent 1x, the lent 2x and the available 2x, so 3. The other title's
    // two copies never count, and the non-numeric edition "x" applies no edition filter, giving
    // all 9.
    void copiesFilter_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lendings");
        QTest::addColumn<int>("rows");
        QTest::newRow("all") << QString() << QStringLiteral("<alle>") << QStringLiteral("<alle>") << 9;
        QTest::newRow("0-3x") << QString() << QStringLiteral("<alle>") << QStringLiteral("0-3x") << 7;
        QTest::newRow(">3x") << QString() << QStringLiteral("<alle>") << QStringLiteral(">3x") << 2;
        QTest::newRow("0x") << QString() << QStringLiteral("<alle>") << QStringLiteral("0x") << 3;
        QTest::newRow("3x") << QString() << QStringLiteral("<alle>") << QStringLiteral("3x") << 1;
        QTest::newRow("lent") << QString() << QStringLiteral("L") << QStringLiteral("<alle>") << 3;
        QTest::newRow("edition 2") << QStringLiteral("2") << QStringLiteral("<alle>") << QStringLiteral("<alle>") << 3;
        QTest::newRow("edition text") << QStringLiteral("x") << QStringLiteral("<alle>") << QStringLiteral("<alle>") << 9;
        QTest::newRow("edition 2 lent 1x") << QStringLiteral("2") << QStringLiteral("L") << QStringLiteral("1x") << 1;
    }

    // The generated SQL is run and its rows counted by walking to eof, so the test checks the
    // filter text together with the parameters it binds.
    void copiesFilter()
    {
        QFETCH(QString, edition);
        QFETCH(QString, status);
        QFETCH(QString, lendings);
        QFETCH(int, rows);
        const int tid = addTitle(QStringLiteral("Filter"));
        const int other = addTitle(QStringLiteral("Anderer"));
        addCopies(tid, 3, QStringLiteral("V"), 0);
        addCopies(tid, 1, QStringLiteral("L"), 1, 2);
        addCopies(tid, 1, QStringLiteral("L"), 2, 2);
        addCopies(tid, 1, QStringLiteral("L"), 3);
        addCopies(tid, 1, QStringLiteral("V"), 2, 2);
        addCopies(tid, 2, QStringLiteral("A"), 7);
        addCopies(other, 2, QStringLiteral("V"), 0);
        // The map starts with the title ID; CopiesSql gets a pointer so it can add the values its
        // own conditions bind.
        QVariantMap params{{QStringLiteral("TID"), tid}};
        kx::db::FbQuery q(db());
        q.setSql(TQVTitleSheet::CopiesSql(edition, status, lendings, &params));
        q.setParams(params);
        q.open();
        int n = 0;
        while (!q.eof()) {
            ++n;
            q.next();
        }
        QCOMPARE(n, rows);
    }

    // Landscape 800 × 600 is scaled to 413 × 310 and portrait 300 × 1000 to 531 high, about 159
    // wide; both are padded to 413 × 531. A picture that is already exactly 413 wide or 531 high
    // is kept at its own size, even the 600-high one.
    void pictureIsNormalised_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("landscape") << 800 << 600 << QSize(413, 531);
        QTest::newRow("portrait") << 300 << 1000 << QSize(413, 531);
        QTest::newRow("413 wide") << 413 << 600 << QSize(413, 600);
        QTest::newRow("531 high") << 200 << 531 << QSize(200, 531);
    }

    // JPEG at 300 dpi; scaled to 413 wide or 531 high and centred on white.
    void pictureIsNormalised()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, stored);
        QByteArray jpeg;
        // LoadPictureFile turns the file into the bytes that would be stored, here JPEG from a PNG
        // source.
        QVERIFY(TQVTitleSheet::LoadPictureFile(writeImage(m_dir.filePath(QStringLiteral("p.png")), w, h), &jpeg));
        QBuffer buf(&jpeg);
        QImageReader reader(&buf);
        // The reader detects the format from the bytes in the buffer, not from a file suffix.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage img = reader.read();
        QCOMPARE(img.size(), stored);
        // dotsPerMeter × 0.0254 gives dots per inch; 300 dpi is about 11811 dots per metre.
        QCOMPARE(qRound(img.dotsPerMeterX() * 0.0254), 300);
        if (w == 800) {
            // 800 x 600 becomes 413 x 310, centred: white above, red in the middle
            QVERIFY(QColor(img.pixel(206, 5)).lightness() > 240);
            QVERIFY(QColor(img.pixel(206, 265)).red() > 200 && QColor(img.pixel(206, 265)).green() < 60);
        }
        // The ID is zero-padded to six digits.
        QCOMPARE(TQVTitleSheet::PictureFileName(42), QStringLiteral("TID-000042.jpg"));
    }

    // The sheet edits the main window's current title: typing starts the edit, Page Down saves
    // and moves the shared cursor, and the inputs follow.
    void sheetEditsSharedTitle()
    {
        // Page Down is expected to move from a to b, so b must follow a in the shared table's
        // order.
        const int a = addTitle(QStringLiteral("Atlas"));
        const int b = addTitle(QStringLiteral("Biologie"));
        FbTable &t = *dmData->tbTitel;
        t.refresh();
        QVERIFY(t.locateKey(a));
        // The form works on the current record of dmData->tbTitel; execute is modal, so each check
        // is queued with a zero timer to run inside its event loop.
        TfrmDatenblatt f;
        QTimer::singleShot(0, &f, [&] {
            QCOMPARE(child<QLineEdit>(f, "dbTitel")->text(), QStringLiteral("Atlas"));
            QCOMPARE(child<QLabel>(f, "lbTID")->text(), QStringLiteral("TID %1").arg(a));
            auto *verf = child<QLineEdit>(f, "dbVerfasser");
            verf->setFocus();
            // Typing into a browsing record puts the shared table into Edit state without any
            // separate edit command.
            QTest::keyClicks(verf, QStringLiteral("Diercke"));
            QCOMPARE(t.state(), FbTable::State::Edit);
            // Page Down first posts the edit, then moves the shared cursor, and the inputs follow
            // to the next record.
            QTest::keyClick(verf, Qt::Key_PageDown);
            QCOMPARE(t.state(), FbTable::State::Browse);
            QCOMPARE(t.value(QStringLiteral("ID")).toInt(), b);
            QCOMPARE(child<QLineEdit>(f, "dbTitel")->text(), QStringLiteral("Biologie"));
            QCOMPARE(f.windowTitle(), QStringLiteral(" Datenblatt Lernmitteltitel"));
            // Escape closes the form. Afterwards the author is stored on a and the table still
            // stands on b, which shows that the form moved the main window's cursor and not a copy
            // of it.
            QTest::keyClick(verf, Qt::Key_Escape);
        });
        f.execute();
        QCOMPARE(titleValue(a, QStringLiteral("Verfasser")), QStringLiteral("Diercke"));
        QCOMPARE(t.value(QStringLiteral("ID")).toInt(), b);
    }

    // F4 adds a title: the new-row rules fill it, the save rules run on F9.
    void newTitleThroughF4()
    {
        // An existing title gives the table a current record before F4 appends a new one.
        addTitle(QStringLiteral("Vorhanden"));
        FbTable &t = *dmData->tbTitel;
        t.refresh();
        TfrmDatenblatt f;
        QTimer::singleShot(0, &f, [&] {
            // handleKey returns true when the form consumed the key.
            QVERIFY(f.handleKey(Qt::Key_F4));
            QCOMPARE(t.state(), FbTable::State::Insert);
            QCOMPARE(f.focusWidget(), child<QLineEdit>(f, "dbSystematik"));
            // The caption reads "Kein Titel vorhanden" while the new title is still empty and
            // changes to the normal caption once text is typed.
            QCOMPARE(f.windowTitle(), QStringLiteral("Kein Titel vorhanden"));
            QCOMPARE(child<QLabel>(f, "lbHeader")->text(), QStringLiteral("Neuer Titel"));
            auto *pages = child<QTabWidget>(f, "pcSeiten");
            // The pages after the first stay hidden and the intake button stays disabled until the
            // new title has been saved.
            QVERIFY(!pages->isTabVisible(1) && !pages->isTabVisible(2) && !pages->isTabVisible(3));
            QVERIFY(!child<QPushButton>(f, "btZugang")->isEnabled());
            QCOMPARE(child<QComboBox>(f, "dbBeschaffung")->currentText(), QStringLiteral("K"));
            QTest::keyClicks(child<QLineEdit>(f, "dbTitel"), QStringLiteral("Neu: Chemie"));
            QCOMPARE(f.windowTitle(), QStringLiteral(" Datenblatt Lernmitteltitel"));
            // A lending period of 2 and a start grade of 7 give Jahrgang_Bis = 7 + 2 − 1 = 8 once
            // the save rules run.
            QTest::keyClicks(child<QLineEdit>(f, "dbLeihdauer"), QStringLiteral("2"));
            auto *grade = child<QComboBox>(f, "dbJahrgangsstufeVon");
            grade->setCurrentText(QStringLiteral("7"));
            // setCurrentText does not emit textActivated, so the signal is emitted by hand to run
            // the handler a user's choice would trigger.
            emit grade->textActivated(QStringLiteral("7"));
            QVERIFY(f.handleKey(Qt::Key_F9));
            QCOMPARE(t.state(), FbTable::State::Browse);
            f.accept();
        });
        f.execute();
        // The ID is assigned on insert, so the new row is found by its title text.
        const int tid = db().selectValue(QStringLiteral("SELECT ID FROM Titel WHERE Titel = 'Neu: Chemie'")).toInt();
        QVERIFY(tid > 0);
        // Jahrgang_Bis = von + period - 1, counters 0, today's introduction date
        QCOMPARE(titleValue(tid, QStringLiteral("Jahrgang_Von || '-' || Jahrgang_Bis || '/' || ANZ_Bestand")), QStringLiteral("7-8/0"));
        QCOMPARE(titleValue(tid, QStringLiteral("Einfuehrungsdatum")), QDate::currentDate().toString(Qt::ISODate));
    }

    // "Daten speichern" posts the edit and stores "Anders"; "Abbrechen" discards it, so "Atlas"
    // stays; either answer ends the edit.
    void closeWhileEditingAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("save") << QStringLiteral("Daten speichern") << QStringLiteral("Anders");
        QTest::newRow("cancel") << QStringLiteral("Abbrechen") << QStringLiteral("Atlas");
    }

    void closeWhileEditingAsks()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        const int a = addTitle(QStringLiteral("Atlas"));
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(a);
        TfrmDatenblatt f;
        // The first step receives the form when it is shown; press then clicks the named button on
        // the next dialog, here the close question.
        DialogScript script;
        script
            .then([&](QWidget *w) {
                QVERIFY(w == &f);
                auto *e = child<QLineEdit>(f, "dbTitel");
                // Selecting all first makes the typed text replace "Atlas" instead of adding to
                // it.
                e->selectAll();
                QTest::keyClicks(e, QStringLiteral("Anders"));
                // from a later event, so that the script answers the question it asks
                QTimer::singleShot(0, &f, [&f] { f.close(); });
            })
            .press(answer);
        f.execute();
        // Two dialogs appear: the form and the question, whose text must mention "Speichern".
        QCOMPARE(script.count(), 2);
        QVERIFY2(script.lines(1).contains(QStringLiteral("Speichern")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QCOMPARE(titleValue(a, QStringLiteral("Titel")), stored);
        QVERIFY(!dmData->tbTitel->isEditing());
    }

    // The publisher picked through "..." shows in "Verlag" at once, before anything is saved; a
    // media type typed into "Medienart" is offered in the box once the title is saved.
    void publisherPickAndTypedMediaType()
    {
        const int a = addTitle(QStringLiteral("Atlas"));
        // One publisher whose ID is "Nordlicht"; the guard deletes publishers whenever the test
        // leaves, including an early return from a failed check.
        db().execute(QStringLiteral("INSERT INTO Verlage (ID, Name1) VALUES ('Nordlicht', 'Nordlicht Bildungsmedien')"));
        const auto noPublishers = qScopeGuard([] { db().execute(QStringLiteral("DELETE FROM Verlage")); });
        dmData->tbTitel->refresh();
        QVERIFY(dmData->tbTitel->locateKey(a));
        TfrmDatenblatt f;
        // The observed values are gathered in order and compared once after execute, so one
        // comparison shows the whole sequence.
        QStringList seen;
        DialogScript script;
        script
            .then([&](QWidget *w) {
                QVERIFY(w == &f);
                // from a later event, so that the script answers the register the click opens
                QTimer::singleShot(0, &f, [&] {
                    auto *verlag = child<QLineEdit>(f, "dbVerlag");
                    seen << verlag->text();
                    // The click opens the publisher register modally; the second script step picks
                    // its only row, after which the edit at once shows the publisher ID, not its
                    // name.
                    QTest::mouseClick(child<QToolButton>(f, "btVerlag"), Qt::LeftButton);
                    seen << verlag->text();
                    auto *medienart = child<QComboBox>(f, "dbMedienart");
                    // findText gives -1 here: "Lernsoftware" is not yet offered in the box.
                    seen << QString::number(medienart->findText(QStringLiteral("Lernsoftware")));
                    QTest::mouseClick(medienart->lineEdit(), Qt::LeftButton);
                    // Ctrl+A selects the current text so that the typed media type replaces it.
                    QTest::keyClick(medienart->lineEdit(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(medienart->lineEdit(), QStringLiteral("Lernsoftware"));
                    // F9 saves; only after that save is the typed media type listed in the box.
                    QTest::keyClick(medienart->lineEdit(), Qt::Key_F9);
                    seen << (dmData->tbTitel->isEditing() ? QStringLiteral("bearbeitet") : QStringLiteral("gespeichert"));
                    seen << medienart->itemText(medienart->findText(QStringLiteral("Lernsoftware")));
                    f.accept();
                });
            })
            .then([&](QWidget *w) {
                // the publisher register in picking mode: the row clicked, then "Auswahl"
                auto *list = w->findChild<QTableView *>(QStringLiteral("dgListe"));
                // Row 0 is the only publisher inserted above.
                const QModelIndex first = list->model()->index(0, 0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(first).center());
                QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btAuswahl")), Qt::LeftButton);
            });
        f.execute();
        // Two dialogs appear: the sheet and the register.
        QCOMPARE(script.count(), 2);
        QCOMPARE(seen, (QStringList{QString(), QStringLiteral("Nordlicht"), QStringLiteral("-1"),
                                    QStringLiteral("gespeichert"), QStringLiteral("Lernsoftware")}));
        // The stored VerlagID is the publisher's ID and the media type the typed text.
        QCOMPARE(titleValue(a, QStringLiteral("VerlagID || '/' || Medienart")), QStringLiteral("Nordlicht/Lernsoftware"));
    }

    // The "%" button of a lending title: fee from the price, half-even, saved.
    void feeButtonSaves()
    {
        // Procurement type "A" makes it a lending title, which is what shows the fee button.
        const int a = addTitle(QStringLiteral("Leihtitel"), QStringLiteral("A"));
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(a);
        // Factor 33 with fee management switched on; the values persist in LendingParams for later
        // tests, which read no fee.
        LendingParams->EntgeltfaktorE = 33;
        LendingParams->LMAEntgeltverwaltungAUS = false;
        TfrmDatenblatt f;
        QTimer::singleShot(0, &f, [&] {
            auto *e = child<QPushButton>(f, "btProzentE");
            QCOMPARE(e->text(), QStringLiteral("33%"));
            QVERIFY(e->isVisible());
            e->click();
            // 24,90 × 33 % = 8,217, rounded to 8,22.
            QCOMPARE(child<QLineEdit>(f, "dbAusleihpreis")->text(), QStringLiteral("8,22"));
            QCOMPARE(child<QLabel>(f, "lbBeschaffungText")->text(), QStringLiteral("Ausleihe"));
            // A screenshot of the sheet is saved only when KX_GRAB_DIR names a directory.
            if (!qEnvironmentVariableIsEmpty("KX_GRAB_DIR"))
                f.grab().save(QDir(qEnvironmentVariable("KX_GRAB_DIR")).filePath(QStringLiteral("datenblatt.png")));
            f.accept();
        });
        f.execute();
        // The cast shows the stored value with four places and a decimal point: 8.2200.
        QCOMPARE(titleValue(a, QStringLiteral("CAST(Verleihpreis AS VARCHAR(20))")), QStringLiteral("8.2200"));
    }

    // A picture file: stored as JPEG; a file that is none or missing cancels and says so.
    void pictureLoadAndFailure()
    {
        const int a = addTitle(QStringLiteral("Bildtitel"));
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(a);
        const QString good = writeImage(m_dir.filePath(QStringLiteral("gut.png")), 800, 600);
        const QString bad = m_dir.filePath(QStringLiteral("kaputt.jpg"));
        // Text in a file with a .jpg suffix, so only the contents decide that it is no picture.
        QFile f0(bad);
        QVERIFY(f0.open(QIODevice::WriteOnly));
        f0.write("kein Bild");
        f0.close();
        TfrmDatenblatt f;
        // the picture steps run from a later event, so that the script answers their messages
        DialogScript script;
        script
            .then([&](QWidget *w) {
                QVERIFY(w == &f);
                QTimer::singleShot(0, &f, [&] {
                    // LoadPicture stores at once, so the bytes can be read from the database
                    // straight away.
                    QVERIFY(f.LoadPicture(good));
                    const QByteArray before =
                        db().selectValue(QStringLiteral("SELECT Bild FROM Titel WHERE ID = :t"), {{"t", a}})
                            .toByteArray();
                    // FF D8 is the JPEG start-of-image marker.
                    QVERIFY(before.startsWith("\xFF\xD8"));
                    // Both failures return false, each shows a message answered by one of the OK
                    // presses, and neither leaves an edit open nor changes the stored picture.
                    QVERIFY(!f.LoadPicture(bad));
                    QVERIFY(!f.LoadPicture(m_dir.filePath(QStringLiteral("fehlt.jpg"))));
                    QCOMPARE(dmData->tbTitel->state(), FbTable::State::Browse);
                    QCOMPARE(
                        db().selectValue(QStringLiteral("SELECT Bild FROM Titel WHERE ID = :t"), {{"t", a}})
                            .toByteArray(),
                        before);
                    // The export is written under the ID-based file name and keeps the normalised
                    // 413 × 531 size.
                    const QString out = m_dir.filePath(TQVTitleSheet::PictureFileName(a));
                    QVERIFY(f.SavePictureAs(out));
                    QCOMPARE(QImage(out).size(), QSize(413, 531));
                    // Clearing removes the stored picture; the final check finds Bild null.
                    QVERIFY(f.ClearPicture());
                    f.accept();
                });
            })
            .press(QStringLiteral("OK"))
            .press(QStringLiteral("OK"));
        f.execute();
        // Three dialogs: the form, the message for the file that is no picture, and the message
        // for the missing one, each headed "Bild einfügen".
        QCOMPARE(script.count(), 3);
        QVERIFY2(script.lines(1).contains(QStringLiteral("Bild einfügen")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY2(script.lines(1).contains(QStringLiteral("Keine gültige Grafikdatei")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY2(script.lines(2).contains(QStringLiteral("Bild einfügen")),
                 qPrintable(script.texts().join(QStringLiteral("\n---\n"))));
        QVERIFY(db().selectValue(QStringLiteral("SELECT Bild FROM Titel WHERE ID = :t"), {{"t", a}}).isNull());
    }

    // A webcam picture takes the file's path: stored exactly as the same picture from a file;
    // an empty capture cancels and says so.
    void webcamPictureStoredLikeFile()
    {
        const int a = addTitle(QStringLiteral("Kamerabild"));
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(a);
        // The same blue picture goes once through a PNG file and LoadPictureFile to give the
        // reference bytes for the webcam path.
        QImage shot(640, 480, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        const QString file = m_dir.filePath(QStringLiteral("kamera.png"));
        QVERIFY(shot.save(file, "PNG"));
        QByteArray fromFile;
        QVERIFY(TQVTitleSheet::LoadPictureFile(file, &fromFile));
        TfrmDatenblatt f;
        // the picture steps run from a later event, so that the script answers their message
        kxtest::DialogScript script;
        script
            .then([&](QWidget *w) {
                QVERIFY(w == &f);
                QTimer::singleShot(0, &f, [&] {
                    // The guard closes the form even when a check inside this lambda returns
                    // early, so execute always ends.
                    const auto closeAnyway = qScopeGuard([&] { f.accept(); });
                    QVERIFY(f.LoadPictureImage(shot));
                    const QByteArray stored =
                        db().selectValue(QStringLiteral("SELECT Bild FROM Titel WHERE ID = :t"), {{"t", a}}).toByteArray();
                    // Byte-for-byte equality shows the camera image is stored through the same
                    // conversion as a file.
                    QCOMPARE(stored, fromFile);
                    QCOMPARE(QImage::fromData(stored).size(), QSize(413, 531));
                    // An empty image fails with one message and leaves the stored picture and the
                    // table state as they were.
                    QVERIFY(!f.LoadPictureImage(QImage()));
                    QCOMPARE(dmData->tbTitel->state(), FbTable::State::Browse);
                    QCOMPARE(db().selectValue(QStringLiteral("SELECT Bild FROM Titel WHERE ID = :t"), {{"t", a}}).toByteArray(),
                             stored);
                });
            })
            .press(QStringLiteral("OK"));
        f.execute();
        // Two dialogs: the form and the one message for the empty capture.
        QCOMPARE(script.count(), 2);
        QVERIFY2(script.text(1).contains(QStringLiteral("Bild einfügen")) &&
                     script.text(1).contains(QStringLiteral("Keine gültige Grafikdatei")),
                 qPrintable(script.text(1)));
    }

    // "Bild von Webcam aufnehmen..." is offered only where the machine has a camera (this
    // machine as it is, then with and without one), and not usable in a read-only school.
    void webcamOfferedOnlyWithCamera_data()
    {
        QTest::addColumn<int>("camera"); // -1: the machine's own devices, 0 none, 1 one
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("this machine") << -1 << false;
        QTest::newRow("no camera") << 0 << false;
        QTest::newRow("camera") << 1 << false;
        QTest::newRow("camera, read-only school") << 1 << true;
    }
    void webcamOfferedOnlyWithCamera()
    {
        QFETCH(int, camera);
        QFETCH(bool, readOnly);
        // The provider is reset after every row, including a row that stops on a failed check.
        const auto restore = qScopeGuard([] { SetVideoCaptureAvailableProvider({}); });
        // 0 and 1 replace camera detection with a fixed answer; -1 keeps the real detection, and
        // the expected result is then read from QMediaDevices.
        if (camera >= 0)
            SetVideoCaptureAvailableProvider([camera] { return camera == 1; });
        const bool expected = camera < 0 ? !QMediaDevices::videoInputs().isEmpty() : camera == 1;
        ProgEnv->ReadOnly = readOnly;
        TfrmDatenblatt f;
        // The caller owns the returned menu, which is freed when the pointer goes out of scope.
        const std::unique_ptr<QMenu> menu = f.CreatePictureMenu();
        QStringList entries;
        QAction *webcam = nullptr;
        for (QAction *act : menu->actions()) {
            entries << act->text();
            if (act->text() == u"Bild von Webcam aufnehmen...")
                webcam = act;
        }
        QCOMPARE(webcam != nullptr, expected);
        // "Bild einfügen" always comes first; when the webcam entry exists it is second.
        QCOMPARE(entries.first(), QStringLiteral("Bild einfügen"));
        if (webcam) {
            QCOMPARE(entries.at(1), QStringLiteral("Bild von Webcam aufnehmen..."));
            // In a read-only school the entry is still listed but disabled.
            QCOMPARE(webcam->isEnabled(), !readOnly);
        }
        // init resets this flag as well, so the next row starts writable even if a check above
        // returned early.
        ProgEnv->ReadOnly = false;
    }

    // A read-only school: the caption says so and nothing starts an edit.
    void readOnlySchool()
    {
        const int a = addTitle(QStringLiteral("Nur lesen"));
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(a);
        // Read-only mode is set before the form is built, so the form sees it when opened.
        ProgEnv->ReadOnly = true;
        TfrmDatenblatt f;
        QTimer::singleShot(0, &f, [&] {
            QCOMPARE(f.windowTitle(), QStringLiteral(" Datenblatt Lernmitteltitel (schreibgeschützt)"));
            // The main data page is disabled and the intake button hidden.
            QVERIFY(!child<QWidget>(f, "tsHauptdaten")->isEnabled());
            QVERIFY(!child<QPushButton>(f, "btZugang")->isVisible());
            // The keys' return values are not checked; only the table state, still Browse, shows
            // that no edit began.
            f.handleKey(Qt::Key_F4);
            f.handleKey(Qt::Key_F8);
            QCOMPARE(dmData->tbTitel->state(), FbTable::State::Browse);
            f.accept();
        });
        f.execute();
        ProgEnv->ReadOnly = false;
    }

    // The copies page lists the title's copies and the stock page its totals.
    void copiesAndStockPages()
    {
        const int a = addTitle(QStringLiteral("Mit Exemplaren"));
        // Four available copies with no lendings and two lent copies lent 5 times each.
        addCopies(a, 4, QStringLiteral("V"), 0);
        addCopies(a, 2, QStringLiteral("L"), 5);
        dmData->tbTitel->refresh();
        dmData->tbTitel->locateKey(a);
        TfrmDatenblatt f;
        QTimer::singleShot(0, &f, [&] {
            auto *pages = child<QTabWidget>(f, "pcSeiten");
            // Index 2 is the copies page; both pages were hidden only for an unsaved title.
            pages->setCurrentIndex(2);
            QCOMPARE(f.CopiesShown(), 6);
            QCOMPARE(child<QLabel>(f, "lbAnzahlExemplare")->text(), QStringLiteral("6 Exemplare"));
            auto *filter = child<QComboBox>(f, "cbFilterAusleihen");
            // The filter counts only the two copies lent 5 times; setCurrentText emits no
            // activated signal, so it is emitted by hand.
            filter->setCurrentText(QStringLiteral(">3x"));
            emit filter->activated(filter->currentIndex());
            QCOMPARE(f.CopiesShown(), 2);
            pages->setCurrentIndex(1);
            // Totals: 4 + 2 = 6 copies, two of them lent, four available, none retired.
            QCOMPARE(child<QLabel>(f, "lbGesamtbestand")->text(), QStringLiteral("6"));
            QCOMPARE(child<QLabel>(f, "lbAusgeliehen")->text(), QStringLiteral("2"));
            QCOMPARE(child<QLabel>(f, "lbVerfuegbar")->text(), QStringLiteral("4"));
            QCOMPARE(child<QLabel>(f, "lbAusgemustert")->text(), QStringLiteral("0"));
            f.accept();
        });
        f.execute();
    }
};

// QTEST_MAIN builds the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTitleSheet)
#include "tst_titlesheet.moc"

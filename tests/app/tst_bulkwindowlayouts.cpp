// The windows of the bulk work in the started program on the sample school "Musterschule", as
// they open from the main window's menu, once with the main window at the size it starts with
// and once at the smallest size it allows: nothing the window shows is cut. Every label, kind
// and button shows its whole text, every column of a list is wide enough for its heading and
// its values, no column sits behind a scroll bar, and a hidden column of numbers is hidden, not
// squeezed to a few pixels.

#include "app/fmain.h"
#include "app/startup.h"
#include "domain/data.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "support/dialogscript.h"
#include "support/testsupport.h"
#include "support_app.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QTextDocumentFragment>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QTableView>

namespace {

QString shownName(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The widest line of a text as the widget's font draws it.
int textWidth(const QWidget *w, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = qMax(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// What the user cannot see of the window: each finding names the widget and what it cuts.
QStringList cutContents(QWidget *window)
{
    QStringList found;
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(window) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        const QString text = Qt::mightBeRichText(l->text()) || l->textFormat() == Qt::RichText
                                 ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                                 : l->text();
        QFont f = l->font();
        if (l->text().contains(QLatin1String("<b>")))
            f.setBold(true);
        const int need = QFontMetrics(f).horizontalAdvance(text.split(u'\n').first()) + 2 * l->margin() +
                         qMax(0, l->indent());
        if (l->contentsRect().width() < need)
            found << QStringLiteral("Feld %1 zeigt „%2“ in %3 von %4 Pixeln")
                         .arg(shownName(l), text)
                         .arg(l->contentsRect().width())
                         .arg(need);
    }
    for (QComboBox *c : window->findChildren<QComboBox *>()) {
        if (!c->isVisibleTo(window) || c->currentText().isEmpty())
            continue;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const int need = textWidth(c, c->currentText()) + (c->isEditable() ? 4 : 0);
        if (field.width() < need)
            found << QStringLiteral("Auswahl %1 zeigt „%2“ in %3 von %4 Pixeln")
                         .arg(shownName(c), c->currentText())
                         .arg(field.width())
                         .arg(need);
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(window) || b->text().isEmpty() || b->width() >= b->minimumSizeHint().width())
            continue;
        found << QStringLiteral("Knopf %1 „%2“ ist %3 statt %4 Pixel breit")
                     .arg(shownName(b), b->text())
                     .arg(b->width())
                     .arg(b->minimumSizeHint().width());
    }
    for (QTableView *t : window->findChildren<QTableView *>()) {
        if (!t->isVisibleTo(window) || !t->model())
            continue;
        QHeaderView *header = t->horizontalHeader();
        const int columns = t->model()->columnCount();
        for (int c = 0; c < columns; ++c) {
            if (t->isColumnHidden(c))
                continue;
            const int width = t->columnWidth(c);
            const QString heading = t->model()->headerData(c, Qt::Horizontal).toString();
            // the header draws its heading with a margin on either side
            const int headNeed = header->isVisible() ? header->fontMetrics().horizontalAdvance(heading) +
                                                            2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin)
                                                      : 0;
            const int need = qMax(headNeed, static_cast<QAbstractItemView *>(t)->sizeHintForColumn(c) - (t->showGrid() ? 1 : 0));
            if (width < need)
                found << QStringLiteral("Spalte „%1“ von %2 ist %3 statt %4 Pixel breit")
                             .arg(heading, shownName(t))
                             .arg(width)
                             .arg(need);
        }
        if (header->length() > t->viewport()->width())
            found << QStringLiteral("Spalten von %1 reichen %2 Pixel hinter den Rand")
                         .arg(shownName(t))
                         .arg(header->length() - t->viewport()->width());
    }
    return found;
}

} // namespace

class TestBulkWindowLayouts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_prog;
    std::unique_ptr<TQVAppContext> m_ctx;
    QSize m_startSize;

    QAction *action(const QString &name) const { return m_ctx->MainWindow()->findChild<QAction *>(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_prog.isValid());
        kxtest::redirectHome(m_home.path());
        m_ctx = kxapptest::StartProgramWithOnlySchool(m_prog.path());
        QVERIFY(m_ctx);
        QVERIFY(QTest::qWaitForWindowExposed(m_ctx->MainWindow()));
        m_startSize = m_ctx->MainWindow()->size();
    }

    void cleanupTestCase() { m_ctx.reset(); }

    void windowsShowTheirWholeContents_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("smallest");
        const QStringList menus{QStringLiteral("mnuUAusleihen"), QStringLiteral("mnuUErsatzpflicht"),
                                QStringLiteral("mnuKontoBuchen"), QStringLiteral("mnuSchnellAusleihe"),
                                QStringLiteral("mnuSchnellRueckgabe"), QStringLiteral("mnuLMPakete"),
                                QStringLiteral("mnuLMZuordnung"), QStringLiteral("mnuVorbestellungen")};
        for (const QString &menu : menus) {
            QTest::addRow("%s, main window as started", qPrintable(menu)) << menu << false;
            QTest::addRow("%s, main window at its smallest", qPrintable(menu)) << menu << true;
        }
    }

    void windowsShowTheirWholeContents()
    {
        QFETCH(QString, menu);
        QFETCH(bool, smallest);
        QWidget *main = m_ctx->MainWindow();
        main->resize(smallest ? main->minimumSize() : m_startSize);
        const auto restore = qScopeGuard([this, main] { main->resize(m_startSize); });

        QStringList cut;
        QString title;
        kxtest::DialogScript script;
        script.then([&](QWidget *d) {
            title = d->windowTitle();
            QTimer::singleShot(0, d, [&, d] {
                const auto busy = script.working(d);
                const auto close = qScopeGuard([d] { qobject_cast<QDialog *>(d)->reject(); });
                // the first entry of its first list chosen, as the user starts, so that the lists
                // beside it show their values
                if (auto *list = d->findChild<QTableView *>(); list && list->model() &&
                                                               list->model()->rowCount() > 1) {
                    list->setCurrentIndex(list->model()->index(1, 1));
                    list->setCurrentIndex(list->model()->index(0, 1));
                }
                // a window with a search for pupils shows its hits, a booking its account and kind
                if (auto *search = d->findChild<QLineEdit *>(QStringLiteral("edSuchName")); search && search->isVisible())
                    QTest::keyClicks(search, QStringLiteral("Al"));
                if (auto *konto = d->findChild<QComboBox *>(QStringLiteral("eKonto")); konto && konto->count() > 1)
                    konto->setCurrentIndex(1);
                if (auto *kategorie = d->findChild<QComboBox *>(QStringLiteral("eKategorie")))
                    kategorie->setCurrentIndex(kategorie->findText(QStringLiteral("Ausleihentgelt")));
                QCoreApplication::processEvents();
                d->grab();
                cut = cutContents(d);
            });
        });
        action(menu)->trigger();
        QVERIFY2(script.count() >= 1, qPrintable(script.texts().join(u'\n')));
        QVERIFY2(cut.isEmpty(), qPrintable(title + QStringLiteral(":\n") + cut.join(u'\n')));
    }
};

QTEST_MAIN(TestBulkWindowLayouts)
#include "tst_bulkwindowlayouts.moc"

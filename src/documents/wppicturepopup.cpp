/*
 * Provides the context menu for the picture selected in a page view and the insertion of free
 * pictures on a page. A PictureTool made on the view reports the selection, menu requests, moves
 * and dropped files. The menu's eight actions call choose() with a 1-based item number. Items 1 to
 * 5 set the position, 6 toggles "under text", 7 rotates and 8 saves the image bytes to a file.
 * Every change relays out the view, reselects the picture and emits changed(). File names come
 * from AskOpenFile and AskSaveFile, which the constructor sets to non-native Qt file dialogs.
 */
#include "documents/wppicturepopup.h"

#include "base/filewriter.h"
#include "documents/wpeditdialogs.h"
#include "ui/qvmessages.h"
#include "wp/wppageview.h"
#include "wp/wpunits.h"

#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

QString PictureSaveFilter(const QString &suffix)
{
    // For example, the suffix "png" gives "png Datei (*.png)".
    return suffix + QStringLiteral(" Datei (*.") + suffix + u')';
}

TWPPicturePopup::TWPPicturePopup(QWidget *owner, kxwp::PageView *view)
    : QObject(owner), m_owner(owner), m_view(view), m_tool(new kxwp::PictureTool(view))
{
    setObjectName(QStringLiteral("WPPicturePopup"));
    m_menu = new QMenu(owner);
    m_menu->setObjectName(QStringLiteral("pmnuGraficOptions"));
    const QStringList captions{
        QStringLiteral("Bildposition: als Zeichen im Text"),
        QStringLiteral("Bildposition: im Absatz - Umbruch automatisch"),
        QStringLiteral("Bildposition: im Absatz - Umbruch rechts und links"),
        QStringLiteral("Bildposition: fest auf Seite - kein Umbruch"),
        QStringLiteral("Bildposition: fest auf Seite - Umbruch rechts und links"),
        QStringLiteral("Bild unter Text"),
        QStringLiteral("Bild 90 Grad drehen"),
        QStringLiteral("Bild speichern unter..."),
    };
    auto *positions = new QActionGroup(m_menu);
    for (int i = 0; i < captions.size(); ++i) {
        // A separator splits the five position choices from the three picture commands.
        if (i == 5)
            m_menu->addSeparator();
        QAction *a = m_menu->addAction(captions.at(i));
        a->setObjectName(QStringLiteral("mnuGrafic%1").arg(i + 1));
        // The first five actions sit in one QActionGroup, so only one position is checked. "Bild
        // unter Text" is checkable on its own, and rotate and save are plain actions.
        if (i < 5) {
            a->setCheckable(true);
            positions->addAction(a);
        } else if (i == 5) {
            a->setCheckable(true);
        }
        // The 1-based number matches the PicturePosition values: choose() casts items 1 to 5 to
        // PicturePosition, and refreshChecks() compares i + 1 with the position.
        const int item = i + 1;
        connect(a, &QAction::triggered, this, [this, item] { choose(item); });
        m_items << a;
    }
    connect(m_tool, &kxwp::PictureTool::menuRequested, this,
            [this](const QPoint &pos) { ShowForSelection(pos); });
    connect(m_tool, &kxwp::PictureTool::pictureMoved, this, &TWPPicturePopup::changed);
    connect(m_tool, &kxwp::PictureTool::filesDropped, this, &TWPPicturePopup::DropFiles);

    AskOpenFile = [this](const QString &title, const QString &filter) {
        return QFileDialog::getOpenFileName(m_owner, title, QString(), filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    };
    AskSaveFile = [this](const QString &title, const QString &startPath, const QString &filter) {
        return QFileDialog::getSaveFileName(m_owner, title, startPath, filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    };
}

void TWPPicturePopup::refreshChecks()
{
    const kxwp::Document *doc = m_view->document();
    const kxwp::PictureRef picture = m_tool->selected();
    if (!doc)
        return;
    // The position is numbered from 1, so the action at index i is checked when i + 1 equals it.
    const int position = int(kxwp::PicturePositionOf(*doc, picture));
    for (int i = 0; i < 5; ++i)
        m_items.at(i)->setChecked(i + 1 == position);
    // only a picture outside the text can lie under it
    m_items.at(5)->setEnabled(picture.object >= 0);
    // The object index is not negative only for a picture stored in pageObjects, and only then is
    // its behindText flag read.
    m_items.at(5)->setChecked(picture.object >= 0 && doc->pageObjects.at(picture.object).behindText);
}

void TWPPicturePopup::ShowForSelection(const QPoint &globalPos)
{
    // The menu opens only for a valid selection; otherwise the user is told to click a picture
    // first.
    if (!m_view->document() || !m_tool->selected().isValid()) {
        ShowTaskMessage(m_owner, QStringLiteral("Bitte zunächst Bild durch Anklicken auswählen"), QString());
        return;
    }
    refreshChecks();
    m_menu->popup(globalPos);
}

void TWPPicturePopup::choose(int item)
{
    kxwp::Document *doc = m_view->document();
    const kxwp::PictureRef picture = m_tool->selected();
    if (!doc || !picture.isValid())
        return;
    bool done = false;
    if (item >= 1 && item <= 5) {
        // SetPicturePosition may move the picture to other storage and return a new reference. The
        // change counts as done only when that reference differs, and the view selects the
        // returned reference.
        const kxwp::PictureRef moved =
            kxwp::SetPicturePosition(*doc, *m_view->pageLayout(), picture, kxwp::PicturePosition(item));
        done = !(moved == picture);
        m_view->relayout();
        m_tool->select(moved);
    } else if (item == 6) {
        done = kxwp::TogglePictureBehindText(*doc, picture);
    } else if (item == 7) {
        done = kxwp::RotatePicture(*doc, picture);
    } else if (item == 8) {
        SavePictureAs();
        // Saving does not change the document, so it returns before the relayout and changed().
        return;
    }
    if (done) {
        m_view->relayout();
        // The current selection is selected again after the layout changed.
        m_tool->select(m_tool->selected());
        emit changed();
    }
}

bool TWPPicturePopup::SavePictureAs()
{
    const kxwp::Document *doc = m_view->document();
    if (!doc)
        return false;
    const QByteArray bytes = doc->imageData(kxwp::PictureImageName(*doc, m_tool->selected()));
    // Without image data nothing is asked or written.
    if (bytes.isEmpty())
        return false;
    const QString suffix = kxwp::PictureFileSuffix(bytes);
    QString file = AskSaveFile(QStringLiteral("Bild speichern unter"), QStringLiteral("Bild.") + suffix,
                               PictureSaveFilter(suffix));
    if (file.isEmpty())
        return false;
    // A name typed without a suffix gets the one found from the bytes, e.g. "Logo" becomes
    // "Logo.png".
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' + suffix;
    TQVFileWriter out(file);
    // The file counts as written only when it opens, all bytes are written and commit() succeeds;
    // otherwise the writer's reason is shown.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        ShowTaskMessage(m_owner, QStringLiteral("Bild nicht gespeichert"),
                        QStringLiteral("Die Datei <b>%1</b> kann nicht geschrieben werden.<br><br>%2")
                            .arg(QFileInfo(file).fileName().toHtmlEscaped(), out.reasonText().toHtmlEscaped()),
                        QStringLiteral("E"));
        return false;
    }
    return true;
}

void TWPPicturePopup::DropFiles(const QStringList &files, int pageIndex, const QPoint &twips)
{
    kxwp::Document *doc = m_view->document();
    if (!doc)
        return;
    // Dropped pictures are stacked downward from the drop point. Heights of 500 and 300 twips
    // dropped at y = 1000 land at y = 1000 and y = 1500.
    int y = twips.y();
    int added = 0;
    for (const QString &file : files) {
        QSizeF size;
        const QString name = WPAddPictureFile(m_owner, *doc, file, &size);
        // A file WPAddPictureFile rejects is skipped and does not move the next picture down.
        if (name.isEmpty())
            continue;
        kxwp::PageObject o;
        o.image = name;
        // The view's page index starts at 0, while page objects count pages from 1.
        o.page = pageIndex + 1;
        o.x = twips.x();
        o.y = y;
        // The picture size is given in layout units and is stored in twips, rounded to whole
        // numbers.
        o.width = qRound(kxwp::LayoutToTwips(size.width()));
        o.height = qRound(kxwp::LayoutToTwips(size.height()));
        o.behindText = false;
        doc->pageObjects << o;
        y += o.height;
        ++added;
    }
    // When no file could be added, the document stays unmodified and nothing is emitted.
    if (added == 0)
        return;
    doc->setModified(true);
    m_view->relayout();
    // Selects the last appended object, which is the last picture of this drop.
    m_tool->select(kxwp::PictureRef{int(doc->pageObjects.size()) - 1, -1});
    emit changed();
}

bool TWPPicturePopup::InsertFreePicture()
{
    kxwp::Document *doc = m_view->document();
    // A page layout is needed to find the caret's page.
    if (!doc || !m_view->pageLayout())
        return false;
    const QString file = AskOpenFile(QStringLiteral("Grafikdatei auswählen"),
                                     QStringLiteral("Grafikdateien (*.jpg *.bmp *.wmf *.png)"));
    if (file.isEmpty())
        return false;
    QSizeF size;
    const QString name = WPAddPictureFile(m_owner, *doc, file, &size);
    if (name.isEmpty())
        return false;
    // on the caret's page, at the top left corner of the text
    kxwp::PageObject o;
    o.image = name;
    // The page comes from the caret position, 0-based, and is stored from 1.
    o.page = m_view->pageLayout()->pageOfPosition(m_view->textCursor().position()) + 1;
    o.x = doc->page.marginLeft;
    o.y = doc->page.marginTop;
    o.width = qRound(kxwp::LayoutToTwips(size.width()));
    o.height = qRound(kxwp::LayoutToTwips(size.height()));
    o.behindText = false;
    // Unlike a dropped picture, this one is explicitly placed relative to the page.
    o.placement = kxwp::Placement::Page;
    doc->pageObjects << o;
    doc->setModified(true);
    m_view->relayout();
    m_tool->select(kxwp::PictureRef{int(doc->pageObjects.size()) - 1, -1});
    emit changed();
    return true;
}

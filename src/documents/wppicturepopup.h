#pragma once
// The picture menu of the editors (`pmnuGraficOptions`): the five positions of a picture, "Bild
// unter Text", "Bild 90 Grad drehen" and "Bild speichern unter...", on the picture selected in
// the page view. It opens on a right click on a picture and through "Bildposition und
// Textumbruch ändern". It also inserts a picture fixed on the current page ("frei verschiebbar
// auf Seite...") and makes picture files dropped on a page pictures fixed there.

#include "wp/wppictures.h"

#include <QtCore/QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace kxwp {
class PageView;
}

class TWPPicturePopup : public QObject
{
    Q_OBJECT
public:
    // Adds picture selection and the menu to the page view of the window.
    TWPPicturePopup(QWidget *owner, kxwp::PageView *view);

    QMenu *menu() const { return m_menu; }
    kxwp::PictureTool *tool() const { return m_tool; }

    // Opens the menu at a screen point for the selected picture, or says that a picture must be
    // selected first.
    void ShowForSelection(const QPoint &globalPos);
    // "frei verschiebbar auf Seite...": asks for a picture file; the picture goes onto the page
    // of the caret, in front of the text and without wrap. True when one was inserted.
    bool InsertFreePicture();
    // Files dropped on a page become pictures fixed there (one below the other); those that are
    // no pictures are refused with the reason.
    void DropFiles(const QStringList &files, int pageIndex, const QPoint &twips);
    // The picture's bytes written to a file chosen in the save dialog; false when cancelled or
    // not written (then said so).
    bool SavePictureAs();

    // Replaceable file dialogs (tests): the chosen file, empty when cancelled.
    std::function<QString(const QString &title, const QString &filter)> AskOpenFile;
    std::function<QString(const QString &title, const QString &startPath, const QString &filter)> AskSaveFile;

signals:
    // The document changed through the menu or the mouse.
    void changed();

private:
    void choose(int item);
    void refreshChecks();

    QWidget *m_owner;
    kxwp::PageView *m_view;
    kxwp::PictureTool *m_tool;
    QMenu *m_menu;
    QList<QAction *> m_items;
};

// The filter of the save dialog for a picture of that extension ("png Datei (*.png)").
QString PictureSaveFilter(const QString &suffix);

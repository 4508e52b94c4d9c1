#pragma once
// The title data sheet (TfrmDatenblatt): the current row of the shared title table with its
// pages "Hauptdaten", "Bestand", "Exemplare" and "Zusatzdaten". Moving in the sheet moves the
// main window's current title. Rules in TQVTitleSheet (catalog/titlesheet.h), keys and the close
// question in TQVRecordDialog.

#include "catalog/titlesheet.h"
#include "ui/recorddialog.h"

#include <memory>

class QImage;
class QMenu;

namespace Ui {
class TfrmDatenblatt;
}
namespace kx::db {
class FbTableModel;
}

class TfrmDatenblatt : public TQVRecordDialog
{
    Q_OBJECT
public:
    explicit TfrmDatenblatt(QWidget *parent = nullptr);
    ~TfrmDatenblatt() override;

    bool execute();
    Ui::TfrmDatenblatt *ui() const { return m_ui.get(); }

    // Runs after every action: caption, header, pages, the active page's contents.
    void ShowDatenblatt();
    // The actions (buttons, menus; tests call them).
    bool LoadPicture(const QString &path, bool deleteAfterwards = false);
    // A picture taken by the webcam: stored the way a picture file is.
    bool LoadPictureImage(const QImage &image);
    // "Bild von Webcam aufnehmen...": the webcam window, its picture stored.
    bool CapturePicture();
    // The picture's pop-up menu ("Bild von Webcam aufnehmen..." only where a camera exists).
    std::unique_ptr<QMenu> CreatePictureMenu();
    bool ClearPicture();
    bool SavePictureAs(const QString &path);
    bool SetFeeFromPrice(bool multiYear);
    // The tools of the pop-up "Zusatzfunktionen" and the button "Alle".
    bool TitelKopieren();
    bool TitelZusammenfuegen();
    bool AlleZuruecknehmen();
    int SelectedCopy() const;
    int CopiesShown() const { return m_copiesShown; }

protected:
    void showNewRecordInput() override;
    void searchRequested() override;
    void recordShown() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showHauptdaten();
    void showBestand();
    void showExemplare();
    void showPicture();
    bool storePicture(const QByteArray &jpeg);
    void pickList(const QString &list, const QString &field);
    void afterChildWindow();
    int titelID() const;
    bool readOnly() const;

    std::unique_ptr<Ui::TfrmDatenblatt> m_ui;
    kx::db::FbTableModel *m_copies = nullptr;
    int m_copiesShown = 0;
    bool m_showing = false;
};

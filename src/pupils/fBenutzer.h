#pragma once
// The pupil form " Datenblatt Schüler": shows and edits the current row of the data module's
// shared pupil table, so the main window's pupil grid follows it. Pages "Hauptdaten",
// "Zusatzdaten", "Zahlungen", "Vorbestellungen" and "Ausleihen"; the desks, bookings,
// pre-orders, reports and letters are opened through the service interfaces. Keys, bound inputs
// and the close question are those of the record dialog; the form's own rules are in
// benutzerform.h.

#include "ui/recorddialog.h"
#include "pupils/benutzerform.h"

#include <QtCore/QList>

#include <functional>
#include <memory>

namespace Ui {
class TfrmBenutzer;
}

namespace kx::db {
class FbTable;
class FbConnection;
} // namespace kx::db

class QComboBox;
class QMenu;

class TfrmBenutzer : public TQVRecordDialog
{
    Q_OBJECT
public:
    explicit TfrmBenutzer(QWidget *parent = nullptr);
    ~TfrmBenutzer() override;

    // Fills the selection boxes, refreshes and shows the form modally. True when closed with
    // "&Schließen" or "Auswählen" ("Auswählen" is shown only with select).
    bool execute(bool select);
    // The same without showing (tests, screenshots): the state execute shows.
    void Prepare(bool select);

    // The refresh of header, pages and buttons (StatusSet).
    void StatusSet();

    // ---- actions (the buttons and keys call these; tests too)
    void NeuerSchueler();        // F4
    bool Bearbeiten();           // F8
    bool Speichern();            // F9; false when the row could not be saved (it stays)
    void Abbrechen();            // navigator "cancel"
    // Typed values that do not fit their field (a date, an amount, a number) are refused with
    // a message before the row is saved, never stored as empty.
    bool checkTypedValues();
    void Loeschen();             // navigator "delete"
    void NaechsterSchueler();
    void VorherigerSchueler();
    void Suchen();               // F7
    void RueckgabeAlle();        // "Alle"
    void ElternnameUebernehmen();
    void StaatAuswaehlen();
    void FremdsprachenAuswaehlen();
    void PaketAuswaehlen();
    void Zahlung();
    void Ausleihe();
    void Rueckgabe();
    void Vorbestellung();
    void EMail();
    void Exemplardaten();
    bool BildLaden(const QString &file); // loads, normalises and stores a picture file
    // "Bild von Webcam aufnehmen...": the webcam window where a camera exists, its picture
    // stored like a picture file; a message where none does.
    void BildVonWebcam();
    void BildLoeschen();
    void BildSpeichernUnter();
    void Brief(const QString &file);

    // Replaceable for tests: the file chooser of "Bild einfügen" and "Bild speichern unter",
    // and the question of "Alle" (answer 1, 2 or 3).
    std::function<QString(QWidget *owner)> ChoosePictureFile;
    std::function<QString(QWidget *owner, const QString &proposal)> ChooseSaveFile;
    std::function<int(QWidget *owner, const QString &heading, const QString &text, const QString &buttons)> AskChoice;

    int CurrentID() const { return m_id; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showNewRecordInput() override;
    void searchRequested() override;
    void recordShown() override;

private:
    kx::db::FbTable *table() const;
    kx::db::FbConnection *connection() const;
    QString text(const QString &field) const;
    bool hasName() const;
    bool saveBeforeAction();
    // Sets fields of the row and saves it; on a failure the edit is dropped.
    bool setAndSave(const QList<std::pair<QString, QVariant>> &values);
    void bindIntegerCombo(QComboBox *box, const QString &field);
    void loadIntegerCombos();
    void fillBoxes();
    void ShowLeihexemplare();
    void ShowVorbestellungen();
    void ShowBenutzerkonto();
    void showPicture();
    void openPrintMenu(QWidget *anchor);
    void openPreorderPrintMenu(QWidget *anchor);
    void openPictureMenu(const QPoint &globalPos);
    bool storePicture(const QImage &image);
    void setNavigatorForPage();

    std::unique_ptr<Ui::TfrmBenutzer> ui;
    QList<std::pair<QComboBox *, QString>> m_integerCombos;
    QList<int> m_leihNr;
    QList<int> m_buchungIDs;
    QStringList m_buchungArten;
    int m_id = -1;
    int m_loading = 0;
    bool m_prepared = false;
};

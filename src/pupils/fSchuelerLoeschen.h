#pragma once
// The pupil deletion "Schüler löschen" (TfrmSchuelerLoeschen): the current pupil of the main
// window's pupil table, all leavers, one class, all non-participants, all pupils without
// lendings; each asks first and says what it did (rules in schuelerloeschen.h).

#include "pupils/schuelerloeschen.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TfrmSchuelerLoeschen;
}

namespace kx::db {
class FbConnection;
}

class TfrmSchuelerLoeschen : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSchuelerLoeschen(QWidget *parent = nullptr);
    ~TfrmSchuelerLoeschen() override;

    // The pupil ID is not used (the current row of the pupil table is the current pupil); a
    // class other than "" and "*" is selected in the class box. True when pupils were deleted.
    bool Execute(int pupilID, const QString &klasse);

private:
    void fillClasses(const QString &select);
    void btDeleteAktuellClick();
    void deleteClass(const QString &klasse);
    void btDeleteNichtteilnehmerClick();
    void btDeleteAlleOhneAusleiheClick();
    // Asks, runs the deletion, says what it did and shows the pupils as they are now.
    void runDeletion(const QString &heading, const QString &text, const QString &failed,
                     const std::function<TQVLoeschErgebnis(kx::db::FbConnection &)> &deletion,
                     bool copiesChanged);
    void showCurrentState(bool copiesChanged);
    void plainMessage(const QString &text);
    void setBusy(bool busy);

    std::unique_ptr<Ui::TfrmSchuelerLoeschen> ui;
    int m_pupilID = -1;
    QString m_nameLine;
    bool m_deleted = false;
};

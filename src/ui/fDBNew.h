#pragma once
// Creating a new local school: the name dialog "Neue Schule anlegen" and DBNew, which asks the
// name and creates the school with its database (schoolcreate.h).

#include <QtWidgets/QDialog>

namespace Ui {
class TfrmDBNew;
}
class TQVSchoolNameValidator;
struct TQVCreateSchoolResult;

class TfrmDBNew : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBNew(QWidget *parent = nullptr);
    ~TfrmDBNew() override;

    // The data folder the new school goes to: names taken there are refused.
    void setDataDir(const QString &dataDir);
    // A name passed in by the caller; the field is then disabled, so it cannot be changed.
    void setName(const QString &name);
    // The name as typed, without blanks at both ends.
    QString name() const;

    // Shows the dialog. True when closed with "Weiter" and a valid name. "Weiter" is enabled
    // only while the name passes every rule (a hint below the field says why not).
    bool execute();

    // The texts of the dialog.
    static QString infoText();

private:
    void nameChanged();

    Ui::TfrmDBNew *ui;
    TQVSchoolNameValidator *m_validator;
};

// Asks the name of a new school (aDBName given: shown and not changeable) and creates the school
// in dataDir. True when it was created (the sound "signal" plays); createdName then holds its
// name. A folder that cannot be made gives the message "Fehler 100"; a database that cannot be
// written the same heading with the German reason and the engine's text. Cancelled: false,
// nothing shown.
bool DBNew(QWidget *owner, const QString &dataDir, const QString &aDBName = QString(),
           QString *createdName = nullptr);

// The text of "Fehler 100" for a data folder.
QString DBNewFolderErrorText(const QString &dataDir);
// Why a creation failed, as rich text: the German reason, the engine's own text in small print.
QString CreateSchoolFailureText(const TQVCreateSchoolResult &r);

/*
 * Asks for the name of a new school and creates the school with its database. On every text change
 * the dialog checks the name with CheckNewSchoolName against the validator's data folder, which
 * enables "Weiter" and fills the hint. DBNew runs the dialog and destroys it before creating the
 * database under a wait cursor. It then turns each creation status into either the created name or
 * a warning. DBNew calls setDataDir before setName, so the first check already sees the right
 * folder.
 */
#include "ui/fDBNew.h"

#include "ui/qvmessages.h"
#include "domain/schoolchoice.h"
#include "ui/schoolnamevalidator.h"
#include "firebird/schoolcreate.h"

#include "ui_fDBNew.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QPushButton>

TfrmDBNew::TfrmDBNew(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfrmDBNew), m_validator(new TQVSchoolNameValidator(this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->edName->setMaxLength(SchoolNameMaxLength);
    ui->edName->setValidator(m_validator);
    ui->lbInfo->setText(infoText());
    connect(ui->edName, &QLineEdit::textChanged, this, &TfrmDBNew::nameChanged);
    // The name is checked again at click time instead of trusting the button's enabled state, so
    // only a name that passes at that moment accepts.
    connect(ui->btnWeiter, &QPushButton::clicked, this, [this] {
        if (CheckNewSchoolName(m_validator->dataDir(), ui->edName->text()) == TQVSchoolNameCheck::Ok)
            accept();
    });
    // The first check runs on the empty field: "Weiter" starts disabled and the hint blank.
    nameChanged();
}

TfrmDBNew::~TfrmDBNew()
{
    delete ui;
}

QString TfrmDBNew::infoText()
{
    return QStringLiteral("Für jede Schule wird eine eigene Datenbank angelegt und unter der angegebenen "
                          "Bezeichnung im Datenordner des Programms gespeichert. ") +
           QStringLiteral("\n\n") + QStringLiteral("Sie können beliebig viele Schulen anlegen.") +
           QStringLiteral("\n\n") +
           QStringLiteral("Über den Menüpunkt \"Datei>Schule auswählen\" können Sie jederzeit zwischen den einzelnen "
                          "Schulen wechseln.");
}

void TfrmDBNew::setDataDir(const QString &dataDir)
{
    m_validator->setDataDir(dataDir);
    nameChanged();
}

void TfrmDBNew::setName(const QString &name)
{
    // A given name is shown as it is (not filtered), so that a bad one is visibly refused.
    ui->edName->setValidator(nullptr);
    // 32767 is QLineEdit's default maximum. A name longer than SchoolNameMaxLength therefore stays
    // whole and fails the check instead of being silently cut.
    ui->edName->setMaxLength(32767);
    ui->edName->setText(name);
    // The validator is attached again afterwards; it filters later typing only, not the text
    // already set.
    ui->edName->setValidator(m_validator);
    nameChanged();
}

QString TfrmDBNew::name() const
{
    return NormaliseSchoolName(ui->edName->text());
}

void TfrmDBNew::nameChanged()
{
    const QString text = ui->edName->text();
    const TQVSchoolNameCheck check = CheckNewSchoolName(m_validator->dataDir(), text);
    ui->btnWeiter->setEnabled(check == TQVSchoolNameCheck::Ok);
    // The hint stays blank while the normalised text is empty, so a field of only blanks shows no
    // hint even though "Weiter" is disabled.
    ui->lbHinweis->setText(NormaliseSchoolName(text).isEmpty() ? QString() : SchoolNameCheckText(check));
}

bool TfrmDBNew::execute()
{
    // A name counts as given when the field already holds text before the dialog opens, which only
    // setName causes.
    const bool given = !ui->edName->text().isEmpty();
    ui->edName->setEnabled(!given);
    nameChanged();
    if (!given)
        ui->edName->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    // An empty normalised name is refused even when the dialog was accepted.
    if (name().isEmpty())
        return false;
    // The name is checked once more after exec, so a cancel, or a name that no longer passes,
    // yields false.
    return ok && CheckNewSchoolName(m_validator->dataDir(), name()) == TQVSchoolNameCheck::Ok;
}

QString DBNewFolderErrorText(const QString &dataDir)
{
    return QStringLiteral("Die Datenbank konnte nicht angelegt werden.<BR>Sie haben keine Berechtigung zum "
                          "Speichern von Daten im aktuellen Datenordner.<BR><BR>") +
           dataDir.toHtmlEscaped() + QStringLiteral("<BR><BR>") +
           QStringLiteral("Wenden Sie sich an den Administrator<BR>") + QStringLiteral("oder<BR>") +
           QStringLiteral(
               "Wählen Sie unter \"Datei>Datensicherung>Speichern\" einen anderen Datenordner<BR>") +
           QStringLiteral("(z.B. den vom Programm vorgegebenen Standardordner)");
}

QString CreateSchoolFailureText(const TQVCreateSchoolResult &r)
{
    QString text = r.message.toHtmlEscaped();
    // Both the reason and the engine's detail are escaped; the small-print part is added only when
    // a detail exists.
    if (!r.detail.isEmpty())
        text += QStringLiteral("<BR><BR><small>") + r.detail.toHtmlEscaped() + QStringLiteral("</small>");
    return text;
}

bool DBNew(QWidget *owner, const QString &dataDir, const QString &aDBName, QString *createdName)
{
    QString name;
    {
        TfrmDBNew dlg(owner);
        dlg.setDataDir(dataDir);
        if (!aDBName.isEmpty())
            dlg.setName(aDBName);
        if (!dlg.execute())
            return false;
        name = dlg.name();
    }
    if (name.isEmpty())
        return false;

    // The wait cursor is restored right after creation, before any message box, whatever the
    // result.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const TQVCreateSchoolResult r = CreateSchoolDatabase(dataDir, name);
    QGuiApplication::restoreOverrideCursor();

    switch (r.status) {
    case TQVCreateSchoolStatus::Created:
        // createdName is optional; the name comes from the result, not from the dialog.
        if (createdName)
            *createdName = r.name;
        PlayWaveResource(QStringLiteral("signal"));
        return true;
    case TQVCreateSchoolStatus::FolderNotCreated:
        ShowTaskMessage(owner, QStringLiteral("Fehler 100"), DBNewFolderErrorText(dataDir),
                        QStringLiteral("W"), QStringLiteral("signal"));
        return false;
    case TQVCreateSchoolStatus::DatabaseFailed:
        ShowTaskMessage(owner, QStringLiteral("Fehler 100"),
                        QStringLiteral("Die Datenbank konnte nicht angelegt werden.<BR><BR>") +
                            CreateSchoolFailureText(r),
                        QStringLiteral("W"), QStringLiteral("signal"));
        return false;
    // An existing school and an invalid name share one message: the name in bold above the reason.
    case TQVCreateSchoolStatus::Exists:
    case TQVCreateSchoolStatus::InvalidName:
        ShowTaskMessage(owner, QStringLiteral("Neue Schule anlegen"),
                        QStringLiteral("<b>") + r.name.toHtmlEscaped() + QStringLiteral("</b><br><br>") +
                            r.message.toHtmlEscaped(),
                        QStringLiteral("W"), QStringLiteral("signal"));
        return false;
    }
    // A status not handled by the switch also yields false, with no message.
    return false;
}

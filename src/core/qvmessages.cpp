// Provisional implementation: plain message boxes until the task dialogs are in place.
#include "core/qvmessages.h"

#include "core/version.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>

namespace {
bool g_sound = true;
}

void ShowTaskMessage(QWidget *owner, const QString &instruction, const QString &content, const QString &kind,
                     const QString &)
{
    QMessageBox box(kind == QLatin1String("E")   ? QMessageBox::Critical
                    : kind == QLatin1String("W") ? QMessageBox::Warning
                                                 : QMessageBox::Information,
                    QStringLiteral(KX_PRODUCT_NAME), instruction, QMessageBox::Ok, owner);
    box.setInformativeText(content);
    box.exec();
}

int AskTaskChoice(QWidget *owner, const QString &instruction, const QString &content, const QString &actionCaption,
                  const QString &cancelCaption, const QString &)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral(KX_PRODUCT_NAME), instruction, QMessageBox::NoButton,
                    owner);
    box.setInformativeText(content);
    auto *a = box.addButton(actionCaption, QMessageBox::AcceptRole);
    auto *c = box.addButton(cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(c);
    box.exec();
    return box.clickedButton() == a ? 1 : 2;
}

int AskTaskMultiChoice(QWidget *owner, const QString &instruction, const QString &content, const QString &buttons,
                       const QString &)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral(KX_PRODUCT_NAME), instruction, QMessageBox::NoButton,
                    owner);
    box.setInformativeText(content);
    const QStringList captions = buttons.split(u'|');
    QList<QAbstractButton *> list;
    for (const QString &c : captions)
        list << box.addButton(c, QMessageBox::ActionRole);
    box.exec();
    return int(list.indexOf(box.clickedButton())) + 1;
}

void PlayWaveResource(const QString &, bool) {}
void SetSoundEnabled(bool on) { g_sound = on; }
bool SoundEnabled() { return g_sound; }
void ShowWaitInfo(const QString &) {}
void WaitInfoSetText(const QString &) {}
void HideWaitInfo() {}
bool WaitInfoVisible() { return false; }

QString ShowPasswordPrompt(const QString &title, const QString &text)
{
    return QInputDialog::getText(nullptr, QStringLiteral("Bitte Kennwort eingeben"), title + u'\n' + text,
                                 QLineEdit::Password);
}

QString ShowDBPasswordPrompt(const QString &databaseName)
{
    return QInputDialog::getText(nullptr, QStringLiteral("Datenbankkennwort"),
                                 QStringLiteral("Datenbank: ") + databaseName, QLineEdit::Password);
}

bool SelectDateRange(QDate &, QDate &, const QString &) { return false; }
void ShowAboutBox(const QString &) {}

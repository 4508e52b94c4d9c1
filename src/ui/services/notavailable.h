#pragma once
// The notice of a function whose window or routine is not part of this version yet. Every stub
// of the service interfaces shows it, headed by the name of the function.

#include "domain/dataservices.h" // NotAvailableText()

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

// The task message (kind "I") headed by `name` with the text above.
void ShowNotAvailable(QWidget *owner, const QString &name);

// What every stub dialog knows: its owner and the name its notice is headed by.
class TQVStubBase
{
public:
    TQVStubBase(QWidget *owner, QString name) : m_owner(owner), m_name(std::move(name)) {}
    void notice() const { ShowNotAvailable(m_owner, m_name); }

private:
    QPointer<QWidget> m_owner;
    QString m_name;
};

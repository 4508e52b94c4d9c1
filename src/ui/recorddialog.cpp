/*
 * Binds the inputs of a dialog to the fields of a TQVRecordBinder and drives the binder from the
 * keyboard. Each bind call registers a load function that copies the binder's value into the
 * widget, and connects a widget signal that feeds the user's edits back through userChanged. The
 * binder's recordChanged, stateChanged and fieldChanged signals call loadInputs, so the inputs
 * follow the row. Keys are caught by an application-wide event filter that is installed only while
 * the dialog is shown. TQVRecordKeyScheme maps each key to an action from the binder state and the
 * kind of focused input, and TQVRecordDialogState or the dialog carries it out. Every way of
 * closing passes askSaveIfEditing.
 */
#include "ui/recorddialog.h"

#include "domain/dataerror.h"
#include "firebird/fbvalue.h"
#include "base/money.h"
#include "base/qvdate.h"
#include "ui/qvmessages.h"

#include <QtCore/QEvent>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

using kx::db::FbValue;

// ---------------------------------------------------------------- key scheme

TQVRecordKeyAction TQVRecordKeyScheme::Decide(int key, Qt::KeyboardModifiers modifiers,
                                              TQVRecordBinder::State state, TQVRecordFocus focus)
{
    // Insert counts as editing as well, so F9 saves a new row and Escape does not close while one
    // is being typed.
    const bool editing = state == TQVRecordBinder::State::Edit || state == TQVRecordBinder::State::Insert;
    const bool browsing = state == TQVRecordBinder::State::Browse;
    // Keys with Ctrl or Alt belong to the inputs and menus.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return TQVRecordKeyAction::None;
    switch (key) {
    case Qt::Key_F4:
        return TQVRecordKeyAction::NewRecord;
    case Qt::Key_F7:
        return TQVRecordKeyAction::Search;
    case Qt::Key_F8:
        // Outside Browse, F8 is swallowed so that no input receives it.
        return browsing ? TQVRecordKeyAction::Edit : TQVRecordKeyAction::Swallow;
    case Qt::Key_F9:
        return editing ? TQVRecordKeyAction::Save : TQVRecordKeyAction::Swallow;
    case Qt::Key_Escape:
        // In every state other than Edit and Insert, Escape closes the dialog. While editing it is
        // swallowed, so it neither closes the window nor reaches an input.
        return editing ? TQVRecordKeyAction::Swallow : TQVRecordKeyAction::Close;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A memo keeps Return for a line break, and a list keeps it for its own handling.
        if (focus == TQVRecordFocus::Memo || focus == TQVRecordFocus::List)
            return TQVRecordKeyAction::None;
        if (modifiers & Qt::ShiftModifier)
            return TQVRecordKeyAction::None;
        // Plain Return moves on to the next input, as Tab does; Shift+Return is left to the input.
        return TQVRecordKeyAction::NextControl;
    case Qt::Key_PageDown:
        // In a combo box, PageUp and PageDown stay with its list instead of changing the row.
        return focus == TQVRecordFocus::Combo ? TQVRecordKeyAction::None : TQVRecordKeyAction::NextRecord;
    case Qt::Key_PageUp:
        return focus == TQVRecordFocus::Combo ? TQVRecordKeyAction::None : TQVRecordKeyAction::PriorRecord;
    default:
        return TQVRecordKeyAction::None;
    }
}

TQVRecordKeyAction TQVRecordDialogState::keyAction(int key, Qt::KeyboardModifiers modifiers,
                                                   TQVRecordFocus focus) const
{
    // The binder state is read at each key, so the same key can act differently, e.g. F9 saves in
    // Edit but is swallowed in Browse.
    return TQVRecordKeyScheme::Decide(key, modifiers, m_binder.state(), focus);
}

bool TQVRecordDialogState::apply(TQVRecordKeyAction action)
{
    switch (action) {
    case TQVRecordKeyAction::NewRecord:
        // While a row is being edited F4 only shows the data page.
        return m_binder.isBrowsing() ? m_binder.insert() : m_binder.isEditing();
    case TQVRecordKeyAction::Edit:
        return m_binder.edit();
    case TQVRecordKeyAction::Save:
        return m_binder.post();
    case TQVRecordKeyAction::NextRecord:
        return m_binder.next();
    case TQVRecordKeyAction::PriorRecord:
        return m_binder.prior();
    default:
        // None, Swallow and the dialog-only actions succeed without touching the binder.
        return true;
    }
}

// ---------------------------------------------------------------- dialog

TQVRecordDialog::TQVRecordDialog(QWidget *parent) : QDialog(parent), m_binder(nullptr, this), m_state(m_binder)
{
    // Every error the binder reports is shown through ShowDataError.
    m_binder.onError = [this](const kx::db::FbError &e) { showBinderError(e); };
    connect(&m_binder, &TQVRecordBinder::recordChanged, this, [this] {
        // On a new row every input is reloaded before the recordShown hook runs.
        loadInputs();
        recordShown();
    });
    connect(&m_binder, &TQVRecordBinder::stateChanged, this, [this] {
        // A new row shows its defaults, a cancelled edit the stored values again; an edit the
        // user started keeps the inputs as typed.
        if (m_binder.state() != TQVRecordBinder::State::Edit)
            loadInputs();
        recordShown();
    });
    // A value set by the program (a picker, a computed fee) shows at once; the input the user
    // types in keeps the text as typed.
    connect(&m_binder, &TQVRecordBinder::fieldChanged, this, [this](const QString &field) {
        // userChanged sets m_userChanging around setFieldValue, so the input being typed in is not
        // rewritten under the cursor.
        if (!m_userChanging)
            loadInputs(field);
    });
}

TQVRecordDialog::~TQVRecordDialog()
{
    // If the dialog is destroyed while still shown, hideEvent has not removed the filter, so it is
    // removed here.
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

void TQVRecordDialog::showBinderError(const kx::db::FbError &error)
{
    ShowDataError(error);
}

void TQVRecordDialog::addBinding(QWidget *widget, const QString &field, std::function<void()> load)
{
    m_bindings.append({widget, field, std::move(load)});
    const bool wasLoading = m_loading;
    // m_loading makes userChanged ignore the signals the load itself emits (setPlainText fires
    // textChanged). It is saved and restored so a nested load does not clear it early.
    m_loading = true;
    m_bindings.last().load();
    m_loading = wasLoading;
}

void TQVRecordDialog::userChanged(QWidget *input, const QString &field, const QVariant &value)
{
    if (m_loading)
        return;
    // Typing into an empty, browsable, writable form starts an insert. m_typedInto keeps the
    // reload that the insert triggers away from the input being typed in, so the typed text is not
    // replaced by its default.
    if (!m_binder.hasRecord() && m_binder.isBrowsing() && !m_binder.isReadOnly()) {
        // Nothing to edit: what is typed begins a new record (its defaults fill the other inputs)
        m_typedInto = input;
        const bool added = m_binder.insert();
        m_typedInto = nullptr;
        // If the insert fails, all inputs show the stored values again and the typed text is
        // dropped.
        if (!added) {
            loadInputs();
            return;
        }
    }
    m_userChanging = true;
    const bool changed = m_binder.setFieldValue(field, value);
    m_userChanging = false;
    // setFieldValue returns false when the row cannot take the value, for example a read-only row.
    if (!changed) {
        // The row cannot be changed: the input shows the stored value again.
        loadInputs();
    }
}

void TQVRecordDialog::loadInputs()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    for (const Binding &b : std::as_const(m_bindings)) {
        if (b.widget != m_typedInto)
            b.load();
    }
    m_loading = wasLoading;
}

void TQVRecordDialog::loadInputs(const QString &field)
{
    const bool wasLoading = m_loading;
    m_loading = true;
    for (const Binding &b : std::as_const(m_bindings)) {
        // Fields are compared without case, and every input bound to the field is reloaded.
        if (b.widget != m_typedInto && b.field.compare(field, Qt::CaseInsensitive) == 0)
            b.load();
    }
    m_loading = wasLoading;
}

void TQVRecordDialog::bindText(QLineEdit *edit, const QString &field, Format format, Parse parse)
{
    if (!format)
        format = [](const QVariant &v) { return FbValue(v).asString(); };
    if (!parse)
        parse = [](const QString &t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    addBinding(edit, field, [this, edit, field, format] {
        const QString text = format(m_binder.value(field));
        // The text is only set when it differs, so the cursor position survives a reload of the
        // same value.
        if (edit->text() != text)
            edit->setText(text);
    });
    // textEdited fires only on user edits, not on setText, so a load never feeds back into the
    // binder.
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit, field, parse](const QString &t) { userChanged(edit, field, parse(t)); });
}

void TQVRecordDialog::bindInteger(QLineEdit *edit, const QString &field)
{
    bindText(
        edit, field,
        [](const QVariant &v) { return FbValue(v).isNull() ? QString() : QString::number(FbValue(v).asInt64()); },
        [](const QString &t) {
            bool ok = false;
            // The text is trimmed first: " 42 " gives 42, while "4x" fails and is stored as null.
            const qint64 n = t.trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        });
}

void TQVRecordDialog::bindMoney(QLineEdit *edit, const QString &field)
{
    bindText(
        edit, field,
        [](const QVariant &v) { return FbValue(v).isNull() ? QString() : FbValue(v).asMoney().toString(2); },
        [](const QString &t) {
            const std::optional<Money> m = Money::parse(t);
            // Text that Money::parse rejects is stored as null.
            return m ? QVariant::fromValue(*m) : QVariant();
        });
}

void TQVRecordDialog::bindDate(QLineEdit *edit, const QString &field)
{
    bindText(
        edit, field,
        [](const QVariant &v) {
            const QDate d = FbValue(v).asDate();
            return d.isValid() ? DateToText(d, QStringLiteral("dd.mm.yyyy")) : QString();
        },
        [](const QString &t) {
            // A date that is not yet complete or is invalid is stored as null until it parses.
            const QDate d = TextToDate(t);
            return d.isValid() ? QVariant(d) : QVariant();
        });
}

void TQVRecordDialog::bindCheck(QCheckBox *box, const QString &field)
{
    addBinding(box, field, [this, box, field] { box->setChecked(FbValue(m_binder.value(field)).asBool()); });
    // clicked, unlike toggled, does not fire on setChecked, so loading a value does not count as a
    // user change.
    connect(box, &QCheckBox::clicked, this,
            [this, box, field](bool on) { userChanged(box, field, QVariant(on)); });
}

void TQVRecordDialog::bindCombo(QComboBox *box, const QString &field)
{
    addBinding(box, field, [this, box, field] {
        const QString text = FbValue(m_binder.value(field)).asString();
        if (box->isEditable()) {
            if (box->currentText() != text)
                box->setEditText(text);
        } else {
            // findText gives -1 when the text is not in the list, which leaves the combo with no
            // selection.
            box->setCurrentIndex(box->findText(text));
        }
    });
    // textActivated fires only when the user picks an entry.
    connect(box, &QComboBox::textActivated, this, [this, box, field](const QString &t) {
        userChanged(box, field, t.isEmpty() ? QVariant() : QVariant(t));
    });
    if (box->isEditable() && box->lineEdit()) {
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box, field](const QString &t) {
            userChanged(box, field, t.isEmpty() ? QVariant() : QVariant(t));
        });
    }
}

void TQVRecordDialog::bindMemo(QPlainTextEdit *edit, const QString &field)
{
    addBinding(edit, field, [this, edit, field] {
        const QString text = FbValue(m_binder.value(field)).asString();
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
    });
    // textChanged also fires on setPlainText; the m_loading guard in userChanged drops those
    // calls.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, field] {
        const QString t = edit->toPlainText();
        userChanged(edit, field, t.isEmpty() ? QVariant() : QVariant(t));
    });
}

TQVRecordFocus TQVRecordDialog::focusKind(QWidget *focus) const
{
    // The walk goes up from the focused widget to the dialog, so a combo's line edit or a list's
    // viewport counts as its combo or list; the nearest match wins.
    for (QWidget *w = focus; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
            return TQVRecordFocus::Memo;
        if (qobject_cast<QComboBox *>(w))
            return TQVRecordFocus::Combo;
        if (qobject_cast<QAbstractItemView *>(w))
            return TQVRecordFocus::List;
    }
    return TQVRecordFocus::Other;
}

bool TQVRecordDialog::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    return handleKeyAt(focusWidget(), key, modifiers);
}

bool TQVRecordDialog::handleKeyAt(QWidget *target, int key, Qt::KeyboardModifiers modifiers)
{
    const TQVRecordKeyAction action = m_state.keyAction(key, modifiers, focusKind(target));
    switch (action) {
    case TQVRecordKeyAction::None:
        return false;
    case TQVRecordKeyAction::Swallow:
        return true;
    case TQVRecordKeyAction::NewRecord:
        // In a read-only form F4 is eaten and does nothing.
        if (m_binder.isReadOnly())
            return true;
        // The new-record input is shown only when the binder accepted the action.
        if (m_state.apply(action))
            showNewRecordInput();
        return true;
    case TQVRecordKeyAction::Search:
        searchRequested();
        return true;
    case TQVRecordKeyAction::Close:
        reject();
        return true;
    case TQVRecordKeyAction::NextControl:
        // the next input after the one that got the key
        if (target && target != this && target != focusWidget())
            target->setFocus();
        focusNextChild();
        return true;
    default:
        m_state.apply(action);
        return true;
    }
}

bool TQVRecordDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the application and sees every key press, hence the check on the
    // window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // Keys of this window only (not of a dialog it opened), seen before the input gets them.
        if (w->window() == this && isVisible()) {
            auto *ke = static_cast<QKeyEvent *>(event);
            if (handleKeyAt(w, ke->key(), ke->modifiers()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TQVRecordDialog::showEvent(QShowEvent *event)
{
    if (!m_filterInstalled) {
        // Installed when shown, so keys reach this filter before the input that has focus;
        // hideEvent removes it again.
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    QDialog::showEvent(event);
}

void TQVRecordDialog::hideEvent(QHideEvent *event)
{
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    QDialog::hideEvent(event);
}

bool TQVRecordDialog::askSaveIfEditing()
{
    if (!m_state.closeNeedsQuestion())
        return true;
    bool save = false;
    // m_closeQuestion chooses the dialog kind. The task dialog's default is "Abbrechen", while the
    // message box's default is Yes.
    if (m_closeQuestion == CloseQuestion::Task) {
        save = AskTaskChoice(this, QStringLiteral("Speichern"),
                             QStringLiteral("Möchten Sie die geänderten Daten speichern?"),
                             QStringLiteral("Daten speichern"), QStringLiteral("Abbrechen"),
                             QStringLiteral("signal"))
               == 1;
    } else {
        QApplication::beep();
        save = QMessageBox::question(this, QStringLiteral("Datenbank"),
                                     QStringLiteral("Möchten Sie die geänderten Daten speichern?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               == QMessageBox::Yes;
    }
    // answerClose decides from the answer; false keeps the window open.
    return m_state.answerClose(save);
}

void TQVRecordDialog::done(int result)
{
    // Every way of closing passes the question; a failed save keeps the window open.
    if (!m_closing && !askSaveIfEditing())
        return;
    m_closing = true;
    QDialog::done(result);
    m_closing = false;
}

void TQVRecordDialog::reject()
{
    // Escape and every other reject pass through done, and so through the save question.
    done(QDialog::Rejected);
}

void TQVRecordDialog::closeEvent(QCloseEvent *event)
{
    // The close box asks first; an ignored event keeps the window open.
    if (!askSaveIfEditing()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

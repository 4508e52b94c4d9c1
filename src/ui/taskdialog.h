#pragma once
// The program's own task dialog: an icon, a bold main instruction, rich-text content
// (<b>, <i>, <br>, links opened in the browser) and either a plain OK button or a
// column of command-link buttons. The window title is always the program name.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

class TQVTaskDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(IconKind iconKind READ iconKind)
    Q_PROPERTY(int defaultPosition READ defaultPosition)
    Q_PROPERTY(bool cancelAllowed READ cancelAllowed)

public:
    enum class IconKind
    {
        Information,
        Warning,
        Error,
        Question
    };
    Q_ENUM(IconKind)

    explicit TQVTaskDialog(QWidget *owner = nullptr);

    // The icon of a message by its kind letter: "W" warning, "E" error (both compared with
    // letter case), anything else information.
    static IconKind iconForKind(const QString &kind);

    void setIconKind(IconKind kind);
    IconKind iconKind() const { return m_iconKind; }

    void setInstruction(const QString &text);
    void setContent(const QString &html);

    // A message: the single button "OK"; Escape and the close box close the dialog as well.
    void setOkButton();
    // A question: one command-link button per caption, in order. defaultPos (from 1) names
    // the default button that Return presses; 0 means none. Escape and the close box press
    // the button "Abbrechen" when the question has one; a question without it can only be
    // ended by its buttons.
    void setCommandLinks(const QStringList &captions, int defaultPos);

    // Position (from 1) of the default button, 0 when there is none.
    int defaultPosition() const { return m_defaultPos; }
    // Position (from 1) of the button that Escape and the close box press, 0 when they do nothing
    // (a question without "Abbrechen").
    int cancelPosition() const { return m_cancelPos; }
    bool cancelAllowed() const { return m_cancelAllowed; }
    QList<QPushButton *> buttons() const { return m_buttons; }

    // Shows the dialog modally; returns the position (from 1) of the pressed button,
    // 0 when a message was closed without its button.
    int execute();

public slots:
    void reject() override;

private:
    void clearButtons();
    void buttonPressed(int position);

    QLabel *m_icon = nullptr;
    QLabel *m_instruction = nullptr;
    QLabel *m_content = nullptr;
    QVBoxLayout *m_linkBox = nullptr;
    QWidget *m_footer = nullptr;
    QList<QPushButton *> m_buttons;
    IconKind m_iconKind = IconKind::Information;
    int m_defaultPos = 0;
    int m_cancelPos = 0;
    int m_pressed = 0;
    bool m_cancelAllowed = true;
};

// The widget a dialog is centred on: the owner's window, or the application's main window
// when there is no owner (nullptr when there is neither).
QWidget *DialogOwnerWindow(QWidget *owner);

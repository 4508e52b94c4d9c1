#pragma once
// The navigation bar of the main window: panels stacked like an accordion, each with a header
// button and a column of large-icon items. One panel is open at a time; the headers of the panels
// below it sit at the bottom of the bar. Panels and items are addressed by their captions.

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class QListWidget;
class QListWidgetItem;
class QToolButton;
class QVBoxLayout;

class TQVNavBar : public QWidget
{
    Q_OBJECT
public:
    explicit TQVNavBar(QWidget *parent = nullptr);

    // Adds a panel and returns its index.
    int addPanel(const QString &caption, const QString &hint, const QIcon &icon);
    void addItem(int panel, const QString &caption, const QString &hint, const QIcon &icon);

    int panelCount() const { return int(m_panels.size()); }
    QString panelCaption(int index) const;
    int panelIndex(const QString &caption) const;
    QStringList itemCaptions(const QString &panel) const;
    QString itemHint(const QString &panel, const QString &item) const;

    void setPanelVisible(const QString &panel, bool visible);
    bool isPanelVisible(const QString &panel) const;
    void setItemVisible(const QString &panel, const QString &item, bool visible);
    bool isItemVisible(const QString &panel, const QString &item) const;

    // The open panel, -1 before one was opened.
    int openPanel() const { return m_open; }
    // Opens the panel and reports it through panelOpened (also when it was open already).
    void setOpenPanel(int index);
    // Clicks an item as the user would: reports it through itemClicked when it is shown.
    void clickItem(const QString &panel, const QString &item);

signals:
    void panelOpened(int index, const QString &caption);
    void itemClicked(const QString &panel, const QString &item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Panel
    {
        QString caption;
        QToolButton *header = nullptr;
        QListWidget *list = nullptr;
    };
    QListWidgetItem *findItem(const QString &panel, const QString &item) const;
    void showOpenPanel();

    QVBoxLayout *m_layout = nullptr;
    QList<Panel> m_panels;
    int m_open = -1;
};

#pragma once
// The booking dialog of the fee account (TfrmLMKontoBuchung): a new booking (a series of
// them: date, account, category and kind stay for the next), or a change of one. Rules in
// TQVKontoBuchung (lending/kontobuchung.h); the window only wires the widgets. Enter reformats
// the date and moves on; in the pupil-ID field it loads the pupil, in the search field it
// takes the first hit. The top panel is orange while the entries differ from what was saved
// or loaded, blue otherwise.

#include "lending/kontobuchung.h"
#include "ui/services/lendingservices.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace Ui {
class TfrmLMKontoBuchung;
}

class TfrmLMKontoBuchung : public QDialog, public ILMKontoBuchungDialog
{
    Q_OBJECT
public:
    explicit TfrmLMKontoBuchung(QWidget *owner = nullptr);
    ~TfrmLMKontoBuchung() override;

    using QDialog::setFocus;
    void setArt(const QString &art) override;
    void setKategorie(const QString &kategorie) override;
    void setBenutzerNr(const QString &nr) override;
    void setPerson(const QString &person) override;
    void setBuchungstext(const QString &text) override;
    void setFocus(Focus field) override;
    void setKlassenText(const QString &klasse) override;
    bool execute(int aBuchungID, int aBenutzerID) override;
    QString bookingDateText() const override;

    const TQVKontoBuchung *rules() const { return m_rules.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void syncState();
    void focusField(TQVKontoBuchung::Field field);
    void show(const QList<TQVKontoBuchung::Message> &messages);
    void refreshSearch();
    void buchen();
    void pickSearchHit(int row);
    void pickLieferant();

    std::unique_ptr<Ui::TfrmLMKontoBuchung> ui;
    std::unique_ptr<TQVKontoBuchung> m_rules;
    QList<TQVKontoBuchung::SearchHit> m_hits;
    // presets of the caller, applied at execute()
    QString m_presetArt, m_presetKategorie, m_presetNr, m_presetPerson, m_presetText;
    Focus m_presetFocus = Focus::Standard;
    QString m_klassenText;
    bool m_syncing = false;
};

#pragma once
// The document of the report designer, without widgets: one report template (the model of
// reports/engine/reporttemplate.h, exactly what the engine prints), the selection, and every
// change as one step of an undo stack. The designer window and its canvas only show the
// document and call these operations; tests call them directly.
//
//     TQVReportDesign design;
//     QString error;
//     if (!design.Load(file, &error)) { ShowTaskMessage(..., error, ...); return; } // nothing changed
//     design.MoveObjects(design.Selection(), QPointF(5, 0));   // one undo step
//     design.UndoStack()->undo();
//     if (!design.Save(&error)) ...                            // the file whole or not at all
//
// Measures are millimetres. Positions and sizes that the designer sets are rounded to
// hundredths of a millimetre, so that a saved template loads back with exactly the values the
// designer showed. Nothing here touches the database.

#include "reports/engine/reporttemplate.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>

#include <functional>

class QUndoStack;

// An object of the template (band and position in the band) or a band (object -1).
struct TQVDesignRef
{
    int band = -1;
    int object = -1;
    bool isBand() const { return band >= 0 && object < 0; }
    bool isObject() const { return band >= 0 && object >= 0; }
    bool operator==(const TQVDesignRef &) const = default;
};

// How objects are lined up with the first one selected.
enum class TQVDesignAlign
{
    Left,
    HCenter,
    Right,
    Top,
    VCenter,
    Bottom
};

// Which measure objects take from the first one selected.
enum class TQVDesignSize
{
    Width,
    Height,
    Both
};

// Where the designer draws the page and its bands (millimetres, the paper's top-left corner
// at 0,0): the bands one below the other from the top margin, each with a caption strip above
// its area, so that every band can be seen and reached whatever its height.
struct TQVDesignLayout
{
    static constexpr double kCaptionMm = 5;
    static constexpr double kGapMm = 2;

    struct BandArea
    {
        QRectF caption; // the strip with the band's type and name
        QRectF area;    // the band's own area: objects are placed relative to its top-left
    };
    QRectF paper;                // the paper (at least as tall as the bands need)
    QRectF printable;            // inside the margins
    std::vector<BandArea> bands; // in the template's order

    static TQVDesignLayout Of(const kxreport::ReportTemplate &t);
    // The band whose area or caption holds the point, -1 when none.
    int BandAt(const QPointF &mm) const;
    // An object's rectangle on the canvas (normalised for lines).
    QRectF ObjectRect(const kxreport::ReportTemplate &t, const TQVDesignRef &ref) const;
};

class TQVReportDesign : public QObject
{
    Q_OBJECT
public:
    explicit TQVReportDesign(QObject *parent = nullptr);
    ~TQVReportDesign() override;

    // --- the file ----------------------------------------------------------------------------

    // A new template with the defaults for new pages (A4 upright, margins of 10 mm, Arial
    // 10 pt): a report title, the data band masterBand (bound by the runner by its name:
    // "Schueler", "Lernmittel", "Lernmitteltitel", ...) and a page footer with the page number.
    // Not saved yet (no file).
    void NewTemplate(const QString &masterBand);
    // Loads a template file. On failure the document stays as it was and *error holds the
    // German message naming the file and the line.
    bool Load(const QString &file, QString *error);
    // Saves to the file it was loaded from or last saved to. The template is checked first
    // (names, band relations, expressions) and written whole or not at all (a temporary file
    // that then replaces the old one); it must load back unchanged, else nothing is written.
    bool Save(QString *error);
    // Saves under another file, which becomes the document's file.
    bool SaveAs(const QString &file, QString *error);
    // The bytes Save would write, after the same checks (tests, the preview's copy).
    bool Serialize(QByteArray *out, QString *error) const;
    QString File() const { return m_file; }
    // Whether the file was changed by someone else since it was loaded or saved here.
    bool ChangedOnDisk() const;
    // Whether there are changes that are not saved.
    bool IsModified() const;

    // --- the template ------------------------------------------------------------------------

    const kxreport::ReportTemplate &Template() const { return m_tmpl; }
    const kxreport::Band *BandAt(int band) const;
    const kxreport::ReportObject *ObjectAt(const TQVDesignRef &ref) const;
    QUndoStack *UndoStack() const { return m_undo; }
    TQVDesignLayout Layout() const { return TQVDesignLayout::Of(m_tmpl); }

    // --- the selection -----------------------------------------------------------------------

    // Objects, or one band, or nothing.
    QList<TQVDesignRef> Selection() const { return m_selection; }
    QList<TQVDesignRef> SelectedObjects() const;
    void Select(const QList<TQVDesignRef> &refs);
    void SelectAll();
    // The topmost object under a point of the canvas, else {band, -1} for a band's area or
    // caption, else {}. toleranceMm widens thin lines.
    TQVDesignRef HitTest(const QPointF &mm, double toleranceMm) const;
    // The objects whose rectangles lie inside a rectangle of the canvas.
    QList<TQVDesignRef> ObjectsInside(const QRectF &mm) const;

    // --- grid --------------------------------------------------------------------------------

    double GridMm() const { return m_gridMm; }
    void SetGridMm(double mm);
    bool SnapToGrid() const { return m_snap; }
    void SetSnapToGrid(bool on) { m_snap = on; }
    // A distance moved by the mouse, in whole grid steps when snapping is on.
    double SnapDelta(double mm) const;
    // A position on the grid when snapping is on.
    double SnapPosition(double mm) const;

    // --- changes: each call is one undo step ------------------------------------------------

    // Applies a change to a copy of the template and makes it one undo step with that text;
    // consecutive steps with the same mergeKey (not 0) become one. The selection afterwards is
    // `selectionAfter` when given, else the selection as it was.
    void Change(const QString &text, const std::function<void(kxreport::ReportTemplate &)> &change,
                int mergeKey = 0, const QList<TQVDesignRef> *selectionAfter = nullptr);
    void ChangeObjects(const QList<TQVDesignRef> &refs, const QString &text,
                       const std::function<void(kxreport::ReportObject &)> &change, int mergeKey = 0);
    void ChangeBand(int band, const QString &text, const std::function<void(kxreport::Band &)> &change);

    // Moves objects by a distance (mm); consecutive moves with the same mergeKey become one step.
    void MoveObjects(const QList<TQVDesignRef> &refs, const QPointF &delta, int mergeKey = 0);
    // Moves objects by a distance; an object that comes to lie in another band's area moves
    // into that band (its position then relative to the new band).
    void DragObjects(const QList<TQVDesignRef> &refs, const QPointF &delta);
    // Changes the size of objects by a distance (mm), never below 0 (lines may be negative).
    void ResizeObjects(const QList<TQVDesignRef> &refs, const QPointF &delta, int mergeKey = 0);
    void SetObjectRect(const TQVDesignRef &ref, const QRectF &rect);
    void SetBandHeight(int band, double heightMm);
    // Adds an object to a band and selects it; a name is given when it has none.
    TQVDesignRef AddObject(int band, kxreport::ReportObject object);
    // Deletes the selected objects, or the selected band with its objects.
    void DeleteSelection();
    // Adds a band of a type at its place among the others and selects it. Its relations are
    // set to the first band that fits (a group header's data band, a child's parent, ...).
    int AddBand(kxreport::BandType type);
    void Align(const QList<TQVDesignRef> &refs, TQVDesignAlign how);
    void SameSize(const QList<TQVDesignRef> &refs, TQVDesignSize what);
    void SetPage(const kxreport::PageSettings &page);

    // --- clipboard ---------------------------------------------------------------------------

    static QString ClipboardMimeType();
    // The selected objects as a small template of our format (empty without objects).
    QByteArray CopySelection() const;
    // Pastes objects of CopySelection into a band (the selected band or the band of the first
    // selected object, else the first data band), 5 mm further right and down when they would
    // cover their originals; names are made unique. False and a German message when the data
    // holds no objects of ours.
    bool Paste(const QByteArray &data, QString *error);

    // --- names and texts ---------------------------------------------------------------------

    // A name not used by any band or object ("Memo7", "Picture1", ...), compared without case.
    QString UniqueName(const QString &stem) const;
    static QString ObjectStem(kxreport::ObjectKind kind);
    static QString KindText(kxreport::ObjectKind kind);     // "Textfeld", "Bild", ...
    static QString BandTypeText(kxreport::BandType type); // "Stammdaten", "Gruppenkopf", ...
    // "Textfeld „MemoName“", "Band „Lernmittel“ (Stammdaten)"
    QString Describe(const TQVDesignRef &ref) const;

signals:
    // The template changed (a change, undo or redo, loading).
    void changed();
    void selectionChanged();
    // The file the document belongs to changed (loading, saving under a new name).
    void fileChanged();

private:
    class Step;
    friend class Step;
    void Restore(const kxreport::ReportTemplate &t, const QList<TQVDesignRef> &selection);
    void ResetTo(kxreport::ReportTemplate t, const QString &file);
    bool WriteFile(const QString &file, QString *error);
    void RememberDisk();

    kxreport::ReportTemplate m_tmpl;
    QList<TQVDesignRef> m_selection;
    QUndoStack *m_undo = nullptr;
    QString m_file;
    QDateTime m_diskTime;
    qint64 m_diskSize = -1;
    double m_gridMm = 1;
    bool m_snap = true;
};

// Rounds a measure to hundredths of a millimetre.
double RoundMm(double mm);

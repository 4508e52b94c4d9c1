#pragma once
// Lays out and paints the object characters of a Document's texts: the merge-field markers
// and the text objects. Private to the layer.

#include "wp/wpdocument.h"

#include <QtCore/QObject>
#include <QtGui/QTextObjectInterface>

namespace kxwp {

class ObjectHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // owner may be null (a text that belongs to no Document).
    explicit ObjectHandler(const Document *owner) : m_owner(owner) {}

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

    // What a marker or object shows.
    struct Display
    {
        QString text;  // main text
        QString extra; // a second text in grey (the name of an empty field)
        QFont font;    // at the layout device
        QColor color;
        QColor background;
        bool bold = false;
    };
    Display display(const QTextDocument *doc, int position, const QTextFormat &format) const;

private:
    const Document *m_owner;
};

} // namespace kxwp
